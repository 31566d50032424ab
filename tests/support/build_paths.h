#pragma once

// Where the tests find the source tree, the build tree and the C probe. The paths are compiled
// into one generated file instead of onto every test's command line, so a compiled test does not
// depend on where the tree is checked out and cached compiler output serves every checkout.
// Included into every test source by the build.
namespace zel::test {
const char* source_dir();
const char* binary_dir();
const char* c_abi_probe();
}  // namespace zel::test

#define ZEL_SOURCE_DIR (::zel::test::source_dir())
#define ZEL_BINARY_DIR (::zel::test::binary_dir())
#define ZEL_C_ABI_PROBE (::zel::test::c_abi_probe())
