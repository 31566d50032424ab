/*
 * Supplies the numbering object of each recording: by default an adapter that forwards every
 * SaleNumbering call unchanged to a TdtmZelProxCodigo built on the module, otherwise whatever
 * factory was installed. The installed factory sits in one function-local static slot that the
 * setter overwrites and the lookup reads.
 */
#include "sales/sale_numbering.h"

#include "module/proximo_codigo.h"

namespace zel::sales {

namespace {

// The module's numbering service.
class ModuleNumbering : public SaleNumbering {
 public:
  explicit ModuleNumbering(TrdmFuncoesGeral& module) : numbering_(module) {}
  std::string PrxPedidoVenda(const std::string& branch, const std::string& cash_register, int count,
                             const std::string& origin) override {
    return numbering_.PrxPedidoVenda(branch, cash_register, count, origin);
  }
  std::string PrxMovCaixa(const std::string& branch, const std::string& cash_register,
                          DateTime opening, int count) override {
    return numbering_.PrxMovCaixa(branch, cash_register, opening, count);
  }
  std::string PrxMovClie(const std::string& customer, int count, const std::string& text) override {
    return numbering_.PrxMovClie(customer, count, text);
  }
  std::string PrxDocNFiscEcf(const std::string& printer_serial) override {
    return numbering_.PrxDocNFiscEcf(printer_serial);
  }

 private:
  TdtmZelProxCodigo numbering_;
};

// Built on first use, so the setter and the lookup share one slot regardless of static
// initialization order.
SaleNumberingFactory& factory() {
  static SaleNumberingFactory instance;
  return instance;
}

}  // namespace

const SaleNumberingFactory& sale_numbering_factory() {
  static const SaleNumberingFactory module_numbering = [](TrdmFuncoesGeral& module) {
    return std::unique_ptr<SaleNumbering>(new ModuleNumbering(module));
  };
  // An empty std::function tests false, so setting an empty factory falls back to
  // module_numbering.
  return factory() ? factory() : module_numbering;
}

void set_sale_numbering_factory(SaleNumberingFactory factory_to_use) {
  factory() = std::move(factory_to_use);
}

}  // namespace zel::sales
