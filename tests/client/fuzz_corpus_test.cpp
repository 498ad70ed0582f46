// The fuzz target's seed corpus, run in every test run: no seed may crash a
// reader, and every seed named "ok-..." must be read as a reply by at least
// one of them, so the seeds keep reaching the readers' depths.
#include "fuzz_replies.h"

#include "support/clientsettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

TEST(FuzzCorpus, everySeedRunsThroughTheReaders)
{
    const testsupport::ScopedClientSettings settings;  // the target changes the namespaces
    const std::filesystem::path folder = std::filesystem::path(CLIENT_TEST_FILES) / "fuzz_corpus";
    int seeds = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()), 0);
        if (name.rfind("ok-", 0) == 0) {
            EXPECT_GE(replyReadersAccepting(bytes), 1);
        }
        ++seeds;
    }
    EXPECT_GT(seeds, 0) << "no seed in " << folder;
}
