/* Partner packages that a host may meet in the field, written in plain C as any partner could:
 *   PARTIAL       exports the ABI but only the NFCeOnline entry point;
 *   NO_VERSION    exports an entry point but no ABI version;
 *   OTHER_VERSION declares an ABI version this module does not speak.
 * Built once per case under build/partners/odd/<case>/libNax00002.so. */
#include <stdlib.h>
#include <string.h>

#include "zel/partner.h"

static char* copy_text(const char* text) {
  char* copy = malloc(strlen(text) + 1);
  if (copy) strcpy(copy, text);
  return copy;
}

#ifndef NO_VERSION
ZEL_PARTNER_EXPORT int zel_partner_abi_version(void) {
#ifdef OTHER_VERSION
  return ZEL_PARTNER_ABI_VERSION + 1;
#else
  return ZEL_PARTNER_ABI_VERSION;
#endif
}
#endif

ZEL_PARTNER_EXPORT void zel_partner_free(char* text) {
  free(text);
}

ZEL_PARTNER_EXPORT int NFCeOnline(const char* args, const char* reply, char** reply_out,
                                  char** error_out) {
  (void)args;
  (void)reply;
  (void)error_out;
  *reply_out = copy_text("[\"authorised in C\", \"\", \"\"]");
  return ZEL_PARTNER_TRUE;
}
