// Streams, whole-file reads and the count of processors.
#include "file_ops.h"
#include "processors.h"
#include "stream.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sys/stat.h>

namespace {

TEST(MemoryStream, ReadReturnsTheCountReadAndSeeksAnywhereForward) {
    TMemoryStream stream;
    const uint8_t data[] = {1, 2, 3, 4, 5};
    stream.Write(data, 5);
    EXPECT_EQ(stream.Size(), 5);
    stream.SetPosition(3);
    uint8_t out[8] = {};
    EXPECT_EQ(stream.Read(out, 8), 2);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(stream.Read(out, 8), 0);
    stream.Seek(10, TSeekOrigin::soBeginning);
    EXPECT_EQ(stream.Remaining(), 0);
    EXPECT_EQ(stream.Read(out, 1), 0);
    EXPECT_THROW(stream.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Position(), 0);
}

// A view reads the bytes it is given in place, as a memory stream would, and
// refuses writes; a counting stream keeps only the length of what it is given.
TEST(MemoryStream, ViewsReadInPlaceAndCountersOnlyCount) {
    const uint8_t data[] = {1, 2, 3, 4, 5};
    TByteViewStream view(data, 5);
    EXPECT_EQ(view.Size(), 5);
    view.SetPosition(3);
    uint8_t out[8] = {};
    EXPECT_EQ(view.Read(out, 8), 2);
    EXPECT_EQ(out[1], 5);
    EXPECT_THROW(view.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
    EXPECT_THROW(view.Write(data, 1), EStreamError);

    TCountingStream counter;
    counter.Write(data, 5);
    counter.Write(data, 3);
    EXPECT_EQ(counter.Size(), 8);
    EXPECT_EQ(counter.Position(), 8);
    EXPECT_EQ(counter.Read(out, 8), 0);
    EXPECT_THROW(counter.SetPosition(2), EStreamError);
}

TEST(FileStream, WritesReadsAndNamesTheFileInErrors) {
    const std::string path = testing::TempDir() + "/tindrel-stream.bin";
    {
        TFileStream out(path, TFileMode::fmCreate);
        out.Write("abcdef", 6);
    }
    TFileStream in(path, TFileMode::fmOpenRead);
    EXPECT_EQ(in.Size(), 6);
    char buffer[10] = {};
    in.Seek(2, TSeekOrigin::soBeginning);
    EXPECT_EQ(in.Read(buffer, 10), 4);
    EXPECT_STREQ(buffer, "cdef");
    try {
        TFileStream missing(path + ".missing", TFileMode::fmOpenRead);
        ADD_FAILURE() << "opened";
    } catch (const EFileError& e) {
        EXPECT_NE(e.Message().find(path + ".missing"), std::string::npos) << e.Message();
    }
    std::filesystem::remove(path);
}

// A whole file comes with its mode, and its access time stays as it was
// even where reading would move it on (access time not after modification);
// a folder or a pipe is refused at once, without waiting for a writer.
TEST(FileOps, ReadWholeFileKeepsTheAccessTimeAndRefusesOtherKinds) {
    const std::string folder = testing::TempDir() + "/tindrel-read-whole";
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string file = folder + "/a.png";
    const std::string bytes(200000, 'x');
    WriteFileBytes(file, AsBytes(bytes));
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), past, 0), 0);

    const TFileContent content = ReadWholeFile(file);
    EXPECT_EQ(AsString(content.Bytes), bytes);
    EXPECT_EQ(content.Mode, 0640u);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_atim.tv_sec, past[0].tv_sec);

    ASSERT_EQ(::mkfifo((folder + "/pipe.png").c_str(), 0644), 0);
    for (const std::string& other : {folder, folder + "/pipe.png", folder + "/missing.png"}) {
        SCOPED_TRACE(other);
        EXPECT_THROW(ReadWholeFile(other), EFileError);
    }
    std::filesystem::remove_all(folder);
}

// The extension belongs to the last name only, its dot included.
TEST(FileOps, FileExtensionIsTheLastNamesTextFromItsLastDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"/pics/a.png", ".png"}, {"/pics/archive.tar.PNG", ".PNG"},
        {"/pics.old/noext", ""}, {"noext", ""},
        {"rel/name.", "."},      {"/pics/.hidden", ".hidden"},
        {"/pics.png/", ""},
    };
    for (const auto& [path, extension] : cases)
        EXPECT_EQ(FileExtension(path), extension) << path;
}

} // namespace

// A process allowed fewer processors than the machine has counts only those.
TEST(Processors, CountIsTheProcessorsTheProcessMayRunOn) {
    cpu_set_t original;
    ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(ProcessorCount(), static_cast<uint32_t>(CPU_COUNT(&original)));
    int first = 0;
    while (!CPU_ISSET(first, &original))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(ProcessorCount(), 1u);
    ASSERT_EQ(::sched_setaffinity(0, sizeof original, &original), 0);
}
