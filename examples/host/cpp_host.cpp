// A C++ host of libzel90000: concludes the closing document named on the command line with the
// C++ interface (zel/zel.hpp), then reads the sale's total back with a second call.
//
//   cpp_host examples/table_order.json
#include <fstream>
#include <iostream>

#include <zel/zel.hpp>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " CLOSING.json\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 2;
  }
  try {
    const nlohmann::json document = nlohmann::json::parse(in);
    const nlohmann::json answer = zel::close(document);
    const std::string sale = answer["result"].get<std::string>();
    if (sale.size() != 10) {
      std::cerr << "the closing did not record a sale: " << sale << "\n";
      return 1;
    }
    const std::string branch = document["datasets"]["cdsItensVenda"][0]["CDFILIAL"];
    const std::string register_code = document["params"][0];
    const nlohmann::json total = zel::call("CalcVrTotVenda", {branch, register_code, sale});
    std::cout << "sale " << sale << " total " << total["result"].dump() << "\n";
    return 0;
  } catch (const zel::CallError& e) {
    std::cerr << "zel: " << e.what() << " (status " << e.status() << ")\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
  }
  return 1;
}
