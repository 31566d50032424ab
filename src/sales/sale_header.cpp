// The sale header: one VENDA row per sale, from the first item row (tab order), the chosen payment
// row, the request and the branch settings.
#include "core/formats.h"
#include "core/rounding.h"
#include "core/text.h"
#include "module/funcoes_geral.h"
#include "sales/header_rules.h"
#include "sales/parameter_log.h"
#include "sales/sale_recorder.h"

namespace zel::sales {

namespace {

// Reads the column from the current row, or returns a function-local static null when the query
// has no row. Because the null is static, the returned reference stays valid after the call.
const Variant& field_or_null(const db::Query& query, const std::string& name) {
  static const Variant kNull = Variant::null();
  return query.eof() ? kNull : query.field(name);
}

// A money column the front end may leave empty: NULL then, its value otherwise.
Variant money_or_empty(const Row& item, const char* column) {
  // The test is on the text, so a value whose text is empty becomes NULL, while "0" becomes 0.0
  // and "12.5" becomes 12.5.
  const Variant value = item.guarded(column);
  if (value.as_string().empty()) return Variant::null();
  return Variant(value.as_float());
}

// A numeric column the front end may not send.
Variant number_or_null(const Row& item, const char* column) {
  const Variant value = item.guarded(column);
  // Unlike money_or_empty, only an empty Variant becomes NULL here. A value holding empty text
  // goes on to as_float.
  if (value.is_empty()) return Variant::null();
  return Variant(value.as_float());
}

// Date-time columns are written as date-times whatever form the front end sent them in.
Variant date_or_null(const Variant& value) {
  // Both an empty Variant and one whose text is empty give NULL; anything else is converted with
  // as_date_time.
  if (value.is_empty() || value.as_string().empty()) return Variant::null();
  return Variant(value.as_date_time());
}

// Keeps only the date, so the time of day is dropped from the request's date-times.
Variant date_only(DateTime value) {
  return Variant(value.date());
}

}  // namespace

void SaleRecorder::write_header() {
  // The header takes its per-sale columns from the first row in tab order, so tab_order_ must not
  // be empty when this runs.
  const Row item = item_row(tab_order_.front());
  // Used as already opened; field_or_null turns a missing parameter row into NULL and then into
  // empty text.
  const db::Query& parameters = statement("adqParaVend");
  const DateTime now = DateTime::now();

  const std::string payment_customer = payment_.text("CDCLIENTE");
  const std::string payment_consumer = payment_.text("CDCONSUMIDOR");
  const std::string payment_cost_centre = payment_.text("CDCCUSCLIE");
  // The payment row's customer wins. Only when it is empty does the branch parameter's CDCLIENTE
  // apply, and that is empty when adqParaVend has no row.
  const std::string customer = payment_customer.empty()
                                   ? field_or_null(parameters, "CDCLIENTE").as_string()
                                   : payment_customer;
  // The text is computed once, so the current sale's recording_time and the DTVENDA column below
  // come from the same instant.
  const std::string date_text = sale_date_text(now);

  // The module's current_sale is filled before the insert, so code reading it during the rest of
  // the recording sees this sale's keys.
  CurrentSale& sale = module_.current_sale;
  sale.CDCAIXA = request_.CDCAIXA;
  sale.CDFILIAL = branch_;
  sale.NRSEQVENDA = work_.sale_number;
  sale.recording_time = date_text;
  sale.CDCONSUMIDOR = payment_consumer;
  sale.CDCLIENTE = customer;

  // Read with the set-up queries, for this payment's consumer and customer.
  const db::Query& consumer = statement("adqConsumidor");
  const std::string linked_consumer = field_or_null(consumer, "CDCONSVINCULO").as_string();

  db::Query& insert = statement("acmCriaVenda");
  ParameterLog p(insert);
  log_line("Passagem de parâmetros para o acmCriaVenda");

  // Both discount columns are sent only as a pair. If either is missing from the item row, both
  // are sent as NULL.
  if (item.has("DSOBSDESC") && item.has("CDGRPOCORDESC")) {
    p.set("DSOBSDESC", item["DSOBSDESC"]);
    p.set("CDGRPOCORDESC", item["CDGRPOCORDESC"]);
  } else {
    p.set("DSOBSDESC", Variant::null());
    p.set("CDGRPOCORDESC", Variant::null());
  }
  p.set("CDSUPERVISOR", item.guarded("CDSUPERVISOR"));
  p.set("CDFILIAL", branch_);
  p.set("CDCAIXA", request_.CDCAIXA);
  p.set("NRSEQVENDA", work_.sale_number);
  p.set("NRSEQVENDAMSDE", work_.sale_number);
  p.set("NRVENDAREST", request_.NRVENDAREST);
  p.set_as("CDCLIENTE", customer,
           payment_customer.empty() ? "CDCLIENTE - adqParaVend" : "CDCLIENTE - cdsMovCaixa");
  // A consumer is written only when the payment row carries both a consumer and a customer. A
  // consumer without a customer is sent as NULL.
  if (!payment_consumer.empty() && !payment_customer.empty()) {
    p.set_as("CDCONSUMIDOR", payment_consumer, "CDCONSUMIDOR - cdsMovCaixa");
  } else {
    log_line("CDCONSUMIDOR/CDCLIENTE vazio");
    p.set_quiet("CDCONSUMIDOR", Variant::null());
    log_line("CDCONSUMIDOR.Clear");
  }
  // The linked consumer comes from the consumer query; when EmptyString counts it as empty it is
  // written as NULL.
  p.set("CDCONSPRINC", EmptyString(linked_consumer) ? Variant::null() : Variant(linked_consumer));
  // There are three cases. The payment's own cost centre is used when set. If the payment has a
  // customer but no cost centre, an empty text is sent and the parameter's value is not used. Only
  // with no payment customer does adqParaVend's CDCCUSCLIE apply.
  if (!payment_cost_centre.empty()) {
    p.set_as("CDCCUSCLIE", payment_cost_centre, "CDCCUSCLIE - cdsMovCaixa");
  } else if (!payment_customer.empty()) {
    p.set_as("CDCCUSCLIE", std::string(), "CDCCUSCLIE - cdsMovCaixa");
  } else {
    p.set_as("CDCCUSCLIE", field_or_null(parameters, "CDCCUSCLIE").as_string(),
             "CDCCUSCLIE - adqParaVend");
  }
  p.set("CDVENDEDOR", Ajusta(item.text("CDVENDEDOR"), 4));
  p.set("CDEMPRESA", request_.CDEMPRESA);
  // Parsed back from the same text as recording_time, so the header's sale date matches what
  // current_sale holds.
  p.set("DTVENDA", StrToDateTime(date_text));
  p.set("DTENTRVENDA", date_only(request_.DTENTRVENDA));
  p.set("IDSITUVENDA", "O");
  p.set("VRDESCVENDA", "0");
  p.set_as("CDFILIALTUR", branch_, "CFILIALTUR");
  p.set("CDCAIXATUR", request_.CDCAIXA);
  p.set("DTABERTUR", request_.DTABERTUR);
  p.set("DTFECHAVENDA", now);

  // The coupon number is kept in the work state for later steps as empty text when absent, while
  // the row gets NULL in that case.
  const std::optional<std::string> coupon = header_coupon_number();
  work_.coupon_number = coupon.value_or(std::string());
  p.set_quiet("NRCUPOMFIS", coupon ? Variant(*coupon) : Variant::null());

  p.set("CDOPERADOR", item["CDOPERADOR"]);
  p.set("CDLOJA", item["CDLOJA"]);
  p.set("IDTIPOVENDA", "D");
  p.set("IDTPFORPGVEN", "V");
  // The sale is flagged "S" only when the payment's IDTIPOMOVIVE is "T"; every other value, empty
  // included, gives "N".
  p.set("IDVENDEBCONS", payment_.text("IDTIPOMOVIVE") == "T" ? "S" : "N");
  p.set("NRMESA", EmptyString(request_.NRMESA) ? std::string() : request_.NRMESA);
  p.set("NRCOMANDA", request_.NRCOMANDA);
  p.set("DSCOMANDA", request_.DSCOMANDA);
  p.set("CDSERVFILI", item["CDSERVFILI"]);
  p.set("NMCONSVEND", item["NMCONSVEND"]);
  const std::string typed_tax_number = item.text("NRINSCRCONS");
  // When consumer_tax_number yields no number, the column goes NULL and the typed text is logged
  // as it was received.
  const std::optional<std::string> tax_number = consumer_tax_number(typed_tax_number);
  if (tax_number) {
    p.set("NRINSCRCONS", *tax_number);
  } else {
    p.set_quiet("NRINSCRCONS", Variant::null());
    log_line("NRINSCRCONS menor que 11: " + typed_tax_number);
  }
  p.set_as("NRVENDAEXT", request_.NRVENDAEXT, "NRVENDAEXT_try");

  // The counter is looked up after the coupon number, with its own set of lookups built by
  // header_coupon_counter.
  const std::optional<std::string> counter = header_coupon_counter();
  p.set_quiet("NRCONTCUPOMFISC", counter ? Variant(*counter) : Variant::null());

  p.set("DSENDEVENDA", item["DSENDEVENDA"]);
  p.set("NRORDEMVND", item["NRORDEMVND"]);
  p.set("NRSERIEVND", item["NRSERIEVND"]);
  p.set("NRSUBSERIEVND", item["NRSUBSERIEVND"]);
  p.set("VRTXSEVENDA", header_service_charge(item, request_.sale_kind));
  p.set("NRPESMESAVENDA", std::to_string(work_.people));
  const Variant& tip = item["VRREPIQUEVENDA"];
  // Indexed without a guard. An empty tip is sent as NULL, and any other value is sent as a float.
  p.set("VRREPIQUEVENDA", tip.is_empty() ? Variant::null() : Variant(tip.as_float()));
  p.set("NRSERIEIMPVND", request_.NRSERIEIMPVND);
  p.set("CDPAIS", request_.CDPAIS);
  p.set("SGESTADO", request_.SGESTADO);
  p.set("CDMUNICIPIO", request_.CDMUNICIPIO);
  p.set("CDBAIRRO", request_.CDBAIRRO);
  // Either source is cut to 50 characters. The request's address is preferred; only the item's
  // fallback address is trimmed.
  p.set("DSENDECONSVENDA", EmptyString(request_.consumer_address)
                               ? Trim(CopyChars(item.text("DSENDEVENDA"), 1, 50))
                               : CopyChars(request_.consumer_address, 1, 50));
  p.set("DSCOMPLENDCOVEN", request_.DSCOMPLENDCOVEN);
  p.set("NRCEPCONSVENDA", request_.NRCEPCONSVENDA);
  p.set("DSREFENDCONSVEN", request_.DSREFENDCONSVEN);
  p.set("DTABERVENDA", sale_opening_time(item, now));
  p.set("DTHRREALCONCONS", date_only(request_.DTHRREALCONCONS));
  p.set("CDPREFINTGCOLVEN", item.guarded("CDPREFINTGCOLVEN"));
  p.set("DSMODELOECFVE", request_.DSMODELOECFVE);
  p.set("DSMARCAECFVE", request_.DSMARCAECFVE);
  p.set("NRECFCUPOMVE", request_.NRECFCUPOMVE);
  p.set("CDIDCLIENTEDOTZ", request_.CDIDCLIENTEDOTZ);
  // When the request gives no origin, the origin is derived from the tab description.
  if (EmptyString(request_.sale_origin)) {
    log_line("IDORIGEMVENDA VAZIO");
    p.set("IDORIGEMVENDA", derive_sale_origin(request_.DSCOMANDA));
  } else {
    p.set("IDORIGEMVENDA", request_.sale_origin);
  }
  p.set("CDSENHAPED", request_.CDSENHAPED);
  p.set("IDTPEMISVEND", request_.emission_mode);
  // Emission mode "E" always writes "1". Any other mode writes "1" only when the equipment kind is
  // "P", and "2" otherwise.
  if (request_.emission_mode == "E") {
    p.set_quiet("IDTPAMBNFCE", "1");
    log_line("IDTPAMBNFCE: 1 Ecf");
  } else {
    p.set("IDTPAMBNFCE", work_.sat_equipment_kind == "P" ? "1" : "2");
  }
  p.set("NMHOSPEDEP", item.guarded("NMCONSUMIDOR"));
  p.set("CDPINENVP", item.guarded("CDEXCONSUMID"));
  // An absent check-in or check-out column falls back to a default DateTime before date_or_null
  // decides between NULL and a date-time.
  p.set("DTCHECKINP", date_or_null(item.guarded("DTCHECKINPH", Variant(DateTime()))));
  p.set("DTCHECKOUTP", date_or_null(item.guarded("DTCHECKOUTPH", Variant(DateTime()))));
  p.set("CDRESERVAP", item.guarded("CDRESERVAPH"));
  p.set("CDNATPRODUTO", item.guarded("CDNATPRODUTO"));
  p.set("DSBAIRRO", request_.DSBAIRRO);
  p.set("VENDAGERENC", request_.IDVENDAGERENCIAL);
  p.set("IDRETBALLOJA", request_.IDRETBALLOJA);
  p.set("DSCOMANDASAGRUP", CopyChars(request_.DSCOMANDASAGRUP, 1, 500));
  p.set("DSOBSCOMANDA", item.guarded("DSOBSCOMANDA"));
  p.set("NRCOMANDAEXT", item.guarded("NRCOMANDAEXT"));
  p.set("IDCRACHADIGTECL", item.guarded("IDCRACHADIGTECL"));
  const Variant scheduled = item.guarded("DTHRAGENDADA");
  // A scheduled time is written only when present and its numeric value is not 0. An empty value
  // or a zero date-time gives NULL.
  if (!scheduled.is_empty() && scheduled.as_date_time().value() != 0) {
    p.set("DTHRAGENDADA", scheduled.as_date_time());
  } else {
    p.set("DTHRAGENDADA", Variant::null());
  }
  p.set("DSCUPOMPROMO", item.guarded("DSCUPOMPROMO"));
  p.set("NRENDECONSVENDA", item.guarded("NRENDECONSCOMAN"));
  const std::string app_flag = item.guarded_text("IDEXTCONSAPP");
  // A missing or empty app flag is written as "N".
  p.set("IDEXTCONSAPP", app_flag.empty() ? "N" : app_flag);
  p.set("DSAREAATENDVEN", item.guarded("DSAREAATEND"));
  p.set("NRLUGARMESAVEN", request_.NRLUGARMESAVEN);
  p.set("DTHRMESAFECHVEN", date_or_null(item.guarded("DTHRMESAFECH")));
  p.set("DSOBSFINVEN", item.guarded("DSOBSFINVEN"));
  p.set("NRVENDARESTORA", request_.NRVENDARESTORA);
  p.set("CDSUPALTTXSERV", item.guarded("CDSUPALTTXSERV"));
  p.set("CDSUPRETTXSERV", item.guarded("CDSUPRETTXSERV"));
  p.set("DSURLFOTOVEN", item.guarded("DSURLFOTOCMD"));
  // The checked flag is copied from the tab's IDCHECKEDCMD when that column exists; otherwise "N"
  // is written and logged as the default.
  if (item.has("IDCHECKEDCMD")) {
    p.set("IDCHECKEDVEN", item["IDCHECKEDCMD"]);
  } else {
    p.set_quiet("IDCHECKEDVEN", "N");
    log_line("IDCHECKEDVEN: N - default");
  }
  p.set("NRIDESTRANGEIRA", item.guarded("NRIDESTRANGEIRA"));
  // The column is "N" when the branch parameter IDUTILFID4ALL is "S", and empty text otherwise,
  // including when adqParaVend has no row.
  p.set("IDENVIOFID4ALL", field_or_null(parameters, "IDUTILFID4ALL").as_string() == "S" ? "N" : "");
  p.set("NRCPFFID4ALL", item.guarded("NRCPFFID4ALL"));
  p.set("CDPROMOFID4ALL", item.guarded("CDPROMOFID4ALL"));
  p.set("VRDESCCASH4ALL", money_or_empty(item, "VRDESCCASH4ALL"));
  p.set("VRDESCPROMO4ALL", money_or_empty(item, "VRDESCPROMO4ALL"));
  p.set("IDCOMANDAEXT", item.guarded("IDCOMANDAEXT"));
  const std::string platform = item.guarded_text("IDENTRPLAT");
  if (platform.empty()) {
    p.set_quiet("IDENTRPLAT", "N");
    log_line("IDENTRPLAT:N - default");
  } else {
    p.set("IDENTRPLAT", platform);
  }
  p.set("IDPAGAMENTOCX", item.guarded("IDPAGAMENTOCX"));
  p.set("NRREQEXTVND", item.guarded("NRREQEXTCMD"));
  p.set("DSEMAILENVCUPOM", item.guarded("DSEMAILENVCUPOM"));
  // A missing send-state column defaults to "U".
  p.set("IDSITENVCUPOM", item.guarded("IDSITENVCUPOM", "U"));
  p.set("NRCPFFIDUDS", item.guarded("NRCPFFIDUDS"));
  p.set("VRDESCCASHUDS", money_or_empty(item, "VRDESCCASHUDS"));
  p.set("NRCPFINTEPROMO", item.guarded("NRCPFINTEPROMO"));
  p.set("IDPEDINTEPROMO", item.guarded("IDPEDINTEPROMO"));
  p.set("NRPEDMOBILE", item.guarded("NRPEDMOBILE"));
  p.set("NRTELCRM", item.guarded("NRTELCRM"));
  p.set("VRDESCCRM", number_or_null(item, "VRDESCCRM"));
  p.set("CDURLQRCODECONS", item.guarded("CDURLQRCODECONS"));
  p.set("NRTELGCOM", item.guarded("NRTELGCOM"));
  p.set("VRDESCGCOM", number_or_null(item, "VRDESCGCOM"));
  p.set("IDRESERVEGCOM", item.guarded("IDRESERVEGCOM"));
  p.set("IDCONSUMERGCOM", item.guarded("IDCONSUMERGCOM"));
  p.set("IDSUBPROJETO", item.guarded("IDSUBPROJETO"));
  p.set("IDREQVALPRE", item.guarded("IDREQVALPRE"));
  p.set("IDREQCOREBANC", item.guarded("IDREQCOREBANC"));
  p.set("IDCARTCOREBANC", item.guarded("IDCARTCOREBANC"));
  p.set("NRCPFCOREBANC", item.guarded("NRCPFCOREBANC"));
  p.set("VRRESGCOREBANC", money_or_empty(item, "VRRESGCOREBANC"));
  p.set("IDCUPOMOLGA", item.guarded("IDCUPOMOLGA"));
  p.set("IDBENEFOLGA", item.guarded("IDBENEFOLGA"));
  p.set("NRTELOLGA", item.guarded("NRTELOLGA"));
  p.set("VRTOTOLGA", number_or_null(item, "VRTOTOLGA"));
  p.set("NRCPFFIXECRM", item.guarded("NRCPFFIXECRM"));
  p.set("VRRESGFIXECRM", number_or_null(item, "VRRESGFIXECRM"));
  p.set("NRIDBONUSCRM", item.guarded("NRIDBONUSCRM"));
  p.set("NRNFCECRMBONUS", item.guarded("NRNFCECRMBONUS"));
  p.set("IDCARTCORECORP", item.guarded("IDCARTCORECORP"));
  p.set("IDCARTCOREQUAL", item.guarded("IDCARTCOREQUAL"));
  p.set("VRRESGCORECORP", money_or_empty(item, "VRRESGCORECORP"));
  p.set("VRRESGCOREQUAL", money_or_empty(item, "VRRESGCOREQUAL"));
  p.set("CDGRPOCOROLGA", item.guarded("CDGRPOCOROLGA"));
  p.set("DSOBSOLGA", item.guarded("DSOBSOLGA"));

  // Sent pipelined. As with the item rows, a failure of this insert is raised at a later read or
  // settle point, not here.
  execute_pipelined(insert);
}

}  // namespace zel::sales
