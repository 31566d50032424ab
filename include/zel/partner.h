/* The partner package ABI.
 *
 * Loyalty programmes, gift vouchers, banking cards, promotions, the consumer statement service,
 * the electronic invoice and the MF-e fiscal module are reached through two companion packages
 * that the host installs beside this library:
 *
 *   Nax00001   file libNax00001.so   ChamaFuncaoMFe
 *   Nax00002   file libNax00002.so   every other entry point below
 *
 * The module looks for both files in the folder named by the environment variable
 * ZEL_PARTNER_DIR, or in its home folder (DsDirCad) when that variable is unset or empty, and
 * loads them once per process. A package may be written in any language and built by any
 * compiler: everything that crosses this boundary is plain C and UTF-8 JSON text.
 *
 * What a package exports
 * ----------------------
 *   int  zel_partner_abi_version(void);   must return ZEL_PARTNER_ABI_VERSION; a file without it
 *                                         (or with another version) is refused when it loads
 *   void zel_partner_free(char* text);    releases every text the package hands back
 *   one function per entry point, named exactly as below, of type zel_partner_entry_fn.
 * An entry point a package does not export stays unassigned: calling it from the module raises
 * an error naming the entry point and the package, exactly like a package that is not there.
 *
 * How an entry point is called
 * ----------------------------
 *   int Entry(const char* args, const char* reply, char** reply_out, char** error_out);
 *
 * args       the argument list: a JSON array of the arguments passed by value, in the order the
 *            module's callers build them (listed entry by entry below).
 * reply      the reply variable (the arguments passed by reference) as it stands before the
 *            call, as JSON; "null" for the entry points that have none.
 * reply_out  set by the package to a NUL-terminated JSON text holding the reply variable after
 *            the call, or left NULL when the package leaves the reply variable unchanged. The
 *            module replaces its reply variable with the decoded text.
 * error_out  set by the package, when it returns ZEL_PARTNER_FAILED, to a NUL-terminated
 *            message text. The module raises it as an error with that message, so a failure
 *            inside a partner reaches the calling step as an exception, as it would in-process.
 * result     ZEL_PARTNER_TRUE or ZEL_PARTNER_FALSE: the boolean answer of the entry point;
 *            ZEL_PARTNER_FAILED: the call failed (error_out holds why).
 * Both texts are allocated by the package and released by the module with zel_partner_free,
 * whatever the result. *reply_out and *error_out are NULL on entry.
 *
 * Values in JSON
 * --------------
 *   text -> string; integer -> integer number; floating point -> number; Boolean -> true/false;
 *   date-time -> string "YYYY-MM-DDTHH:MM:SS" (local time, no zone); null and unassigned ->
 *   null; variant array -> array (a reply array comes back with low bound 0).
 *   A data packet (a data set) inside an argument list travels as an object
 *     {"fields": [{"name": "CDCLIENTE", "type": "text", "size": 4}, ...],
 *      "rows": [["0001", ...], ...]}
 *   with field types text, float, integer, boolean, datetime and variant, and every row an
 *   array of values in field order (date-times as above).
 *
 * The entry points
 * ----------------
 * "Generic" entry points take one request array whose first element names the request
 * ("VENDA", "RESGATE_SALDO", "GeraXMLRespostaFiscal", ...) followed by the request's data; the
 * count below is the number of elements the module sends. Their reply variable is the partner
 * reply array: before most calls the module sets it to an array of ten unassigned elements
 * (bounds 0..9); the module reads element 0 (as a Boolean, or as a text where noted) only after
 * a call that returned ZEL_PARTNER_TRUE.
 *
 *   Entry point          Package  Arguments (args)                         Reply / result relied on
 *   IntegracaoFid4All    Nax00002 generic, 6 elements                      element 0 false: the
 *                                 ["VENDA", service address, "", branch,   sale is marked to be
 *                                  cash register, sale number]             sent again later
 *   IntegracaoFidUds     Nax00002 generic, 12 elements                     element 0 false: marked
 *                                 ["VENDA", address, "", branch, register,
 *                                  sale, "", "", 0, "", "", ""]
 *   IntegracaoPromo      Nax00002 generic, 12 elements                     none
 *                                 ["COMPLETA_CARRINHO", address, "", "", 0,
 *                                  null, order id, branch, register, sale,
 *                                  "", ""]
 *   FidelidadeOnline     Nax00002 generic, 10 elements                     element 0 as text: a
 *                                 ["RESGATE_SALDO"|"CREDITO_SALDO", address, message for the user
 *                                  "", "", ..., branch, register, sale, ""]  (empty: none)
 *   ValePresente         Nax00002 generic, 13 elements                     element 0 true: the
 *                                 ["CONF-RESGATE", "POST"|"GET", address,  redemption is
 *                                  security number, branch, store,         confirmed (then a GET
 *                                  register, request id, tab number,       follows)
 *                                  the items' data packet, null, 0, 0]
 *   CoreBancario         Nax00002 generic, 10 elements                     result and element 0
 *                                 ["RESGATE"|"CONF-RESGATE", "POST"|"GET", (true and true: done)
 *                                  address, timeout, CPF, request id,
 *                                  branch, store, register, sale]
 *   FidelidadeOlga       Nax00002 generic, 10 elements                     none
 *                                 ["CONFIRMA_CUPOM"|"ENVIA_PEDIDO", ...]
 *   FixeCRM              Nax00002 generic, 10 elements; the reply          none
 *                                 variable is the closing's output array
 *                                 (element 0 holds the sale's loyalty
 *                                 points), not a fresh 0..9 array
 *                                 ["RESGATAR_SELOS"|"ENVIAR_SELOS", ...]
 *   ChamaFuncaoMFe       Nax00001 generic, 14 elements                     none
 *                                 ["GeraXMLRespostaFiscal", 0, "" x 8,
 *                                  branch, register, sale, 0]
 *   ExtratoConsOnline    Nax00002 9 arguments: 8 in args, in order         result false: the
 *                                 [statement rows (data packet), 0, 0, 0,  closing fails (before
 *                                  0, 0, service address, "VENDA"];        its commit)
 *                                 the 9th, the closing's output array, is
 *                                 the reply variable
 *   AtuSaldoExtCons      Nax00002 3 arguments [branch, customer, consumer]; reply "null";
 *                                 result not relied on
 *   AtuSaldoDebCons      Nax00002 5 arguments [branch, customer, consumer, operator, date];
 *                                 reply "null"; result not relied on
 *   NFCeOnline           Nax00002 6 arguments: the three reply texts are  result false:
 *                                 the reply variable, an array of three    offline contingency
 *                                 texts (the module clears them before     handling; the three
 *                                 the call); args are the other three      texts go to the
 *                                 [branch, cash register, sale number]     closing's output array
 *   gerarChaveAcessoNFCe Nax00002 7 arguments [state code, company         the key: reply_out is
 *                                 registration number, series, invoice     a JSON string of 44
 *                                 number, "1", numeric code (0: the        digits; characters 36
 *                                 package chooses it), emission date-time] to 43 (1-based) are
 *                                 reply "null"                             the numeric code
 *
 * Within one process the module calls the packages from one thread at a time.
 */
#ifndef ZEL_PARTNER_H
#define ZEL_PARTNER_H

#ifdef __cplusplus
extern "C" {
#endif

#define ZEL_PARTNER_ABI_VERSION 1

#define ZEL_PARTNER_FALSE 0
#define ZEL_PARTNER_TRUE 1
#define ZEL_PARTNER_FAILED (-1)

#if defined(__GNUC__)
#define ZEL_PARTNER_EXPORT __attribute__((visibility("default")))
#else
#define ZEL_PARTNER_EXPORT
#endif

/* The names the module resolves in each package. */
#define ZEL_PARTNER_ABI_VERSION_SYMBOL "zel_partner_abi_version"
#define ZEL_PARTNER_FREE_SYMBOL "zel_partner_free"

typedef int (*zel_partner_abi_version_fn)(void);
typedef void (*zel_partner_free_fn)(char* text);
typedef int (*zel_partner_entry_fn)(const char* args, const char* reply, char** reply_out,
                                    char** error_out);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_PARTNER_H */
