/* A C host of libzel90000: calls through the C interface from several threads and checks the
 * answers. Prints what went wrong and exits 1 on the first failure, 0 when all went well. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zel/zel.h"

/* Returns 1 when the answer contains `wanted` as a substring. Otherwise it prints the operation,
   the request (NULL shown as "(null)") and the answer, and returns 0. A NULL answer counts as a
   failure. Every non-NULL answer is released with zel_free. */
static int expect(const char* operation, const char* request, const char* wanted) {
  char* answer = zel_call(operation, request);
  if (answer == NULL) {
    printf("%s: no answer\n", operation);
    return 0;
  }
  int ok = strstr(answer, wanted) != NULL;
  if (!ok)
    printf("%s %s: expected %s in %s\n", operation, request ? request : "(null)", wanted, answer);
  zel_free(answer);
  return ok;
}

#define THREADS 4
#define CALLS 200

/* Each thread repeats the same call CALLS times and stops at the first mismatch. It then returns a
   non-NULL pointer, which main reads through pthread_join. */
static void* hammer(void* arg) {
  (void)arg;
  for (int i = 0; i < CALLS; ++i) {
    if (!expect("Trunc2", "[2.999]", "\"result\":2.99")) return (void*)1;
  }
  return NULL;
}

int main(void) {
  /* Combining with &= lets every single-threaded check run and print before the threads start,
     while any one 0 fails the run. */
  int ok = 1;
  ok &= expect("Trunc2", "[1.239]", "\"result\":1.23");
  ok &= expect("RoundDec", "{\"args\": [2.345, 2]}", "\"args\":[2.345,2]");
  ok &=
      expect("Trunc2", "{\"args\": [1.5], \"datasets\": {\"cdsMovCaixa\": [{\"VRMOVIVEND\": 10}]}}",
             "\"result\":1.5");
  /* Bad requests must still get answers: an unknown operation gets status 2, and a NULL request is
     refused for lacking Trunc2's argument. A NULL operation still gets an error object. */
  ok &= expect("NoSuchOperation", "[]", "\"status\":2");
  ok &= expect("Trunc2", "[1.2", "malformed JSON");
  ok &= expect("Trunc2", NULL, "takes 1 arguments");
  ok &= expect(NULL, "[]", "\"error\"");
  ok &= expect("Trunc2",
               "{\"args\": [1], \"datasets\": {\"cdsMovCaixa\": [{\"VRMOVIVEND\": 1}, "
               "{\"VRMOVIVEND\": {}}]}}",
               "datasets.cdsMovCaixa[1].VRMOVIVEND");

  pthread_t threads[THREADS];
  for (int t = 0; t < THREADS; ++t) pthread_create(&threads[t], NULL, hammer, NULL);
  for (int t = 0; t < THREADS; ++t) {
    void* failed = NULL;
    pthread_join(threads[t], &failed);
    if (failed) ok = 0;
  }
  puts(ok ? "c abi ok" : "c abi FAILED");
  return ok ? 0 : 1;
}
