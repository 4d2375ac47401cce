// The library as a client that loads it by file sees it: its nine exports under their
// plain C names, and nothing of the C++ inside.
#include "tests/tessaly/test_platform.h"

#include <gtest/gtest.h>

namespace {

TEST(TessalyExports, EveryExportIsFoundByItsPlainNameAndNothingElse) {
    const tessalytest::LoadedLibrary library;
    ASSERT_TRUE(library.Loaded()) << library.Error();
    for (const char* name :
         {"TessalyInit", "TessalyQuit", "TessalyGetNICs", "TessalyOpen", "TessalyClose",
          "TessalyAdd", "TessalyRefresh", "TessalyStatus", "TessalyExecute"}) {
        EXPECT_NE(library.Symbol(name), nullptr) << name;
    }
    // tessaly::OpenPlatform(tessaly::PlatformQueries&), under its mangled name.
    EXPECT_EQ(library.Symbol("_ZN7tessaly12OpenPlatformERNS_15PlatformQueriesE"), nullptr);
    EXPECT_EQ(library.Symbol("OpenPlatform"), nullptr);
}

} // namespace
