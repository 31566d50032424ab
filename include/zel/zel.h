/* The C interface of libzel90000: every operation of the library through one call.
 *
 *   char *answer = zel_call("Trunc2", "[1.239]");
 *   ... answer is {"result": 1.23, "args": [1.239], "messages": []} ...
 *   zel_free(answer);
 *
 * `request_json` is the JSON request of the operation: an array of arguments, or an object
 * {"args": [...], "datasets": {"cdsItensVenda": [...], ...}} (NULL or "" means no arguments).
 * The answer is newly allocated UTF-8 JSON text that the caller releases with zel_free: the
 * envelope {"result", "args", "messages"} when the operation ran, or {"error": text, "status": n}
 * with status 2 when the request could not be made (nothing ran) and 1 when the operation raised.
 * It is NULL only when memory ran out.
 *
 * zel_close(document_json) concludes one closing from a closing document, exactly as the command
 * `zel close` does: {"datasets": {...}, "params": [51 values], "output": [4 values]}. It answers
 * the same envelope (the result is the 10-character sale number or the closing's message), or
 * {"error", "status"} as above.
 *
 * One module instance serves the whole process; calls from several threads are serialised
 * inside the library, one at a time, as the module's contract requires. */
#ifndef ZEL_ZEL_H
#define ZEL_ZEL_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZEL_API __attribute__((visibility("default")))
#else
#define ZEL_API
#endif

ZEL_API char* zel_call(const char* operation, const char* request_json);
ZEL_API char* zel_close(const char* document_json);
ZEL_API void zel_free(char* answer);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_ZEL_H */
