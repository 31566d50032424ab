/*
 * Builds a restaurant floor as rows in a test database with parameterised INSERTs, and reads it
 * back with parameterised SELECTs. Every write goes through insert, which puts the branch column
 * CDFILIAL set to kBranch first. Every read goes through where_clause, which always filters on
 * that branch first, so fixtures and checks see only the test branch. The builder methods return
 * the floor itself so calls chain, and junction and item each write to several tables in one call.
 * closing_items builds the in-memory data set a closing reads, without touching the database.
 */
#include "restaurant_floor.h"

namespace zel::tables_test {

namespace {

// Only values are bound; column names go into the SQL text as given. Parameter names take a W_
// prefix. For example, {{"NRMESA", "05"}} yields " WHERE CDFILIAL = :W_CDFILIAL AND NRMESA =
// :W_NRMESA" with two bound values, and an empty Where filters on the branch alone.
std::string where_clause(const RestaurantFloor::Where& where, std::vector<db::NamedValue>& params) {
  std::string text = " WHERE CDFILIAL = :W_CDFILIAL";
  params.push_back({"W_CDFILIAL", kBranch});
  for (const auto& [column, value] : where) {
    text += " AND " + column + " = :W_" + column;
    params.push_back({"W_" + column, value});
  }
  return text;
}

}  // namespace

// The column list, the placeholders and params grow in step, so the nth column binds the nth
// value. For example, table("05") gives INSERT INTO MESA (CDFILIAL, CDLOJA, NRMESA, IDSTMESAAUX)
// VALUES (:CDFILIAL, :CDLOJA, :NRMESA, :IDSTMESAAUX).
void RestaurantFloor::insert(const std::string& table, const Where& values) {
  std::string columns = "CDFILIAL";
  std::string placeholders = ":CDFILIAL";
  std::vector<db::NamedValue> params = {{"CDFILIAL", kBranch}};
  for (const auto& [column, value] : values) {
    columns += ", " + column;
    placeholders += ", :" + column;
    params.push_back({column, value});
  }
  db_.execute("INSERT INTO " + table + " (" + columns + ") VALUES (" + placeholders + ")", params);
}

RestaurantFloor& RestaurantFloor::table(const std::string& NRMESA, const std::string& status) {
  insert("MESA", {{"CDLOJA", kStore}, {"NRMESA", NRMESA}, {"IDSTMESAAUX", status}});
  return *this;
}

// The junction row is written before its members, one MESAJUNCAO row per table in list order. An
// empty list leaves a junction with no member rows.
RestaurantFloor& RestaurantFloor::junction(const std::string& NRJUNMESA,
                                           const std::vector<std::string>& tables) {
  insert("JUNCAOMESA", {{"CDLOJA", kStore}, {"NRJUNMESA", NRJUNMESA}});
  for (const std::string& NRMESA : tables) {
    insert("MESAJUNCAO", {{"CDLOJA", kStore}, {"NRJUNMESA", NRJUNMESA}, {"NRMESA", NRMESA}});
  }
  return *this;
}

// An empty QR-code number or table is stored as NULL, not as empty text. DTHRMESAFECH always gets
// a fixed time, and DTHRFECHMESA gets a fixed later time only when table_closed is set.
RestaurantFloor& RestaurantFloor::visit(const Visit& v) {
  insert(
      "VENDAREST",
      {{"CDLOJA", kStore},
       {"NRVENDAREST", v.sale},
       {"NRVENDARESTAUX", v.qr_code_number.empty() ? Variant::null() : Variant(v.qr_code_number)},
       {"NRMESA", v.table.empty() ? Variant::null() : Variant(v.table)},
       {"DTHRFECHMESA",
        v.table_closed ? Variant(DateTime::encode(2026, 12, 1, 22, 0)) : Variant::null()},
       {"DTHRMESAFECH", Variant(DateTime::encode(2026, 12, 1, 21, 30))},
       {"NRPESMESAVEN", v.people}});
  return *this;
}

// An empty primary label is stored as NULL, so the tab is grouped under nothing.
RestaurantFloor& RestaurantFloor::tab(const Tab& t) {
  insert("COMANDAVEN",
         {{"CDLOJA", kStore},
          {"NRVENDAREST", t.sale},
          {"NRCOMANDA", t.tab},
          {"DSCOMANDA", t.label},
          {"DSCOMANDAPRI", t.primary_label.empty() ? Variant::null() : Variant(t.primary_label)},
          {"VRACRCOMANDA", t.surcharge},
          {"IDSTCOMANDA", t.status}});
  return *this;
}

// Unlike the other builders, this one writes no CDLOJA column on any of its rows. An absent seat
// becomes NULL, while a seat holding empty text is written as that text.
RestaurantFloor& RestaurantFloor::item(const Item& i) {
  auto text_or_null = [](const std::string& s) { return s.empty() ? Variant::null() : Variant(s); };
  insert("ITCOMANDAVEN", {{"NRVENDAREST", i.sale},
                          {"NRCOMANDA", i.tab},
                          {"NRPRODCOMVEN", i.item},
                          {"CDPRODUTO", i.product},
                          {"NRLUGARMESA", i.seat ? Variant(*i.seat) : Variant::null()},
                          {"DSCOMANDAORI", text_or_null(i.origin_label)},
                          {"NRCOMANDAORI", text_or_null(i.origin_tab)},
                          {"NRPRODCOMORI", text_or_null(i.origin_item)}});
  // The companion and remark rows all carry this key, so they belong to the item just written.
  const Where key = {{"NRVENDAREST", i.sale}, {"NRCOMANDA", i.tab}, {"NRPRODCOMVEN", i.item}};
  // Companions are numbered 1 to companions in NRSEQITCOMEST, and zero or fewer writes none.
  for (int n = 1; n <= i.companions; ++n) {
    Where row = key;
    row.push_back({"NRSEQITCOMEST", std::to_string(n)});
    insert("ITCOMANDAEST", row);
  }
  // Each remark adds one row to both remark tables carrying only the key, so remarks = 2 gives two
  // rows in each.
  for (int n = 1; n <= i.remarks; ++n) {
    insert("OBSITCOMANDAVEN", key);
    insert("OBSITCOMANDAEST", key);
  }
  return *this;
}

RestaurantFloor& RestaurantFloor::check_in(const std::string& sale, const std::string& tab) {
  // Every check-in is for seat "1".
  insert("CHECKINMESPOS", {{"NRVENDAREST", sale}, {"NRCOMANDA", tab}, {"NRLUGARMESA", "1"}});
  return *this;
}

RestaurantFloor& RestaurantFloor::recorded_sale(const std::string& CDCAIXA,
                                                const std::string& NRSEQVENDA,
                                                const std::string& sale,
                                                const std::string& people) {
  // Ties a VENDA row to the restaurant sale, with the given people count.
  insert("VENDA", {{"CDCAIXA", CDCAIXA},
                   {"NRSEQVENDA", NRSEQVENDA},
                   {"CDLOJA", kStore},
                   {"NRVENDAREST", sale},
                   {"NRPESMESAVENDA", people}});
  return *this;
}

long RestaurantFloor::count(const std::string& table, const Where& where) const {
  std::vector<db::NamedValue> params;
  const std::string sql = "SELECT COUNT(*) AS N FROM " + table + where_clause(where, params);
  // COUNT(*) yields exactly one row, and its first column is read as an integer.
  return static_cast<long>(db_.query(sql, params).rows.at(0).at(0).as_integer());
}

Variant RestaurantFloor::value(const std::string& table, const std::string& column,
                               const Where& where) const {
  std::vector<db::NamedValue> params;
  const db::RowSet rows =
      db_.query("SELECT " + column + " FROM " + table + where_clause(where, params), params);
  // With no ORDER BY, the first matching row is whichever the database returns first. No row gives
  // a default-constructed Variant.
  return rows.rows.empty() ? Variant() : rows.rows[0][0];
}

std::string RestaurantFloor::table_status(const std::string& NRMESA) const {
  return value("MESA", "IDSTMESAAUX", {{"CDLOJA", kStore}, {"NRMESA", NRMESA}}).as_string();
}

std::vector<std::string> RestaurantFloor::items_on(const std::string& sale,
                                                   const std::string& tab) const {
  std::vector<db::NamedValue> params;
  const db::RowSet rows =
      db_.query("SELECT NRPRODCOMVEN FROM ITCOMANDAVEN" +
                    where_clause({{"NRVENDAREST", sale}, {"NRCOMANDA", tab}}, params) +
                    " ORDER BY NRPRODCOMVEN",
                params);
  std::vector<std::string> items;
  for (const auto& row : rows.rows) items.push_back(row[0].as_string());
  return items;
}

std::shared_ptr<ClientDataSet> closing_items(const std::vector<PaidItem>& items) {
  std::vector<std::vector<Variant>> rows;
  for (const PaidItem& i : items) {
    // The values must stay in the order of the column names below. CDFILIAL is always kBranch.
    rows.push_back({kBranch, i.sale, i.tab, i.item, i.product, i.seat, i.nature, i.surcharge});
  }
  return ClientDataSet::from_rows({"CDFILIAL", "NRVENDAREST", "NRCOMANDA", "NRPRODCOMVEN",
                                   "CDPRODUTO", "NRLUGARMESA", "CDNATPRODUTO", "VRACRCOMVEN"},
                                  rows);
}

}  // namespace zel::tables_test
