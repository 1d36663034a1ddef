// Reading a whole file through a pipe, where no size is known beforehand: the limit holds
// without more memory than the limit itself.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/core/atomic_file.h"

namespace {

TEST(FileContents, PipeIsReadUpToTheLimit) {
    const std::string pipe = ::testing::TempDir() + "qmx-contents-" + std::to_string(getpid());
    // A reader that stops at the limit closes the pipe on a writer that has more to give.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const struct {
        std::size_t bytes, limit;
        bool ok;
    } cases[] = {{0, 16, true},
                 {16, 16, true},
                 {17, 16, false},
                 {100000, 70000, false},
                 {70000, 70000, true}};
    for (const auto& c : cases) {
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        std::thread writer([&] {
            const std::string bytes(c.bytes, 'q');
            FILE* f = std::fopen(pipe.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(bytes.data(), 1, bytes.size(), f); // may stop early once the reader goes
            std::fclose(f);
        });
        platform::CFileContents contents;
        std::string error;
        const bool ok = contents.Read(pipe, c.limit, &error);
        writer.join();
        ::unlink(pipe.c_str());
        EXPECT_EQ(ok, c.ok) << c.bytes << " bytes, limit " << c.limit;
        if (c.ok) {
            EXPECT_EQ(contents.Bytes().size(), c.bytes);
        } else {
            EXPECT_NE(error.find("too large"), std::string::npos) << error;
        }
    }
    std::signal(SIGPIPE, previous);
}

} // namespace
