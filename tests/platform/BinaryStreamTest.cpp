/*
 * Exercises BinaryStream against real files in a temporary folder and against an in-memory file
 * system that injects faults. The tests read numbers in both byte orders, write at chosen
 * positions and flush, and check that a read past the end throws TruncatedDocument. They also
 * check that failed opens and writes throw StreamError carrying an errno code and a French
 * message. Each test opens its own stream on files the fixture's TempDir writes beforehand.
 */
#include "platform/BinaryStream.h"
#include "platform/MemoryFileSystem.h"
#include "support/Bytes.h"
#include "support/FaultyFileSystem.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qmk {
namespace {

using test::FsOp;
using test::TempDir;

// Each test gets a fresh TempDir, so files from one test never reach another.
class BinaryStreamTest : public ::testing::Test {
  protected:
    TempDir dir;
    // Writes the bytes under the given name in the temporary folder and wraps the returned path in
    // a FolderItem.
    FolderItem file(const std::string& name, std::string_view bytes) {
        return FolderItem(dir.write(name, bytes));
    }
};

TEST_F(BinaryStreamTest, ReadsBigEndianByDefaultAndLittleEndianOnRequest) {
    auto f = file("n", std::string("\x12\x34\x56\x78\x9A\xBC\xDE\xF0", 8));
    auto s = BinaryStream::Open(f);
    EXPECT_EQ(s->ReadInt16(), 0x1234);
    EXPECT_EQ(s->ReadUInt16(), 0x5678);
    // 0x9ABCDEF0 has its top bit set, so it is negative as a signed 32-bit value; the cast makes
    // the expected value match a signed result.
    EXPECT_EQ(s->ReadInt32(), static_cast<int32_t>(0x9ABCDEF0));
    s->SetPosition(0);
    s->LittleEndian = true;
    // Little-endian, the first four bytes 12 34 56 78 read back reversed as 0x78563412.
    EXPECT_EQ(s->ReadUInt32(), 0x78563412u);
    s->SetPosition(0);
    s->LittleEndian = false;
    EXPECT_EQ(s->ReadInt64(), static_cast<int64_t>(0x123456789ABCDEF0ULL));
    EXPECT_EQ(s->Position(), 8);
    EXPECT_EQ(s->LastErrorCode(), 0);
}

// A read that would run past the end reads nothing: it fails with the file's
// length and the offset the read needed, and leaves the position where that read
// began (a text's length byte has been read by then).
TEST_F(BinaryStreamTest, AReadPastTheEndFailsWithTheLengthsAndMakesUpNoBytes) {
    auto s = BinaryStream::Open(file("short", "\x01\x02\x03"));
    // needed is the offset the read would end at (start plus size); left is the position expected
    // after the failure.
    const struct {
        const char* label;
        int64_t at;
        std::function<void(BinaryStream&)> read;
        // For example, ReadInt32 at 1 needs 1 + 4 = 5. The text case reads the length byte 0x03 at
        // 2, moving to 3, then needs 3 + 3 = 6.
        int64_t needed, left;
    } cases[] = {
        {"number straddling the end", 1, [](BinaryStream& b) { b.ReadInt32(); }, 5, 1},
        {"raw bytes straddling the end", 1, [](BinaryStream& b) { b.Read(5); }, 6, 1},
        {"a byte at the end", 3, [](BinaryStream& b) { b.ReadBoolean(); }, 4, 3},
        {"far past the end", 1000, [](BinaryStream& b) { b.ReadInt16(); }, 1002, 1000},
        {"text longer than what is left", 2,
         [](BinaryStream& b) { b.ReadPString(TextEncoding::None); }, 6, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        s->SetPosition(c.at);
        try {
            c.read(*s);
            ADD_FAILURE() << "read past the end";
        } catch (const TruncatedDocument& e) {
            EXPECT_EQ(e.length(), 3);
            EXPECT_EQ(e.needed(), c.needed);
            EXPECT_EQ(std::string(e.what()),
                      "document tronqué (3 octets, il en faut " + std::to_string(c.needed) + ")");
        }
        // A failed read leaves the position where the read began, except the text case, which has
        // already consumed its length byte.
        EXPECT_EQ(s->Position(), c.left);
    }
    // Up to the last byte, and an empty read at the end, are reads like any other.
    s->SetPosition(1);
    EXPECT_EQ(s->ReadInt16(), 0x0203);
    EXPECT_EQ(s->Read(0), "");
    EXPECT_EQ(s->Length(), 3);
    EXPECT_NO_THROW(s->RequireLength(3));
    try {
        // Any length past the file's 3 bytes fails, and the message reports the length asked for
        // as the bytes needed.
        s->RequireLength(129692);
        ADD_FAILURE() << "a length of 3 passed for 129692";
    } catch (const TruncatedDocument& e) {
        EXPECT_EQ(std::string(e.what()), "document tronqué (3 octets, il en faut 129692)");
    }
    // French counts 0 and 1 in the singular.
    EXPECT_EQ(std::string(TruncatedDocument(0, 2).what()),
              "document tronqué (0 octet, il en faut 2)");
    EXPECT_EQ(std::string(TruncatedDocument(1, 2).what()),
              "document tronqué (1 octet, il en faut 2)");
}

TEST_F(BinaryStreamTest, BooleansAndPStrings) {
    // The literal is split so that \x03 does not absorb the hex digits "abc". The explicit length
    // 9 keeps the leading NUL byte.
    auto s = BinaryStream::Open(file("b", std::string("\x00\x01\x7F\xFF\x03"
                                                      "abcX",
                                                      9)));
    EXPECT_FALSE(s->ReadBoolean());
    EXPECT_TRUE(s->ReadBoolean());
    // Any nonzero byte, here 0x7F and 0xFF, reads as true.
    EXPECT_TRUE(s->ReadBoolean());
    EXPECT_TRUE(s->ReadBoolean());
    String t = s->ReadPString(TextEncoding::MacRoman);
    EXPECT_EQ(t.bytes, "abc");
    EXPECT_EQ(t.encoding, TextEncoding::MacRoman);
    // Four booleans, one length byte and three text bytes make 8, so the trailing X stays unread.
    EXPECT_EQ(s->Position(), 8);
}

TEST_F(BinaryStreamTest, WritesAtPositionsAndFlushesToTheFile) {
    FolderItem out(dir.path() / "out");
    auto s = test::newFileStream(out.path());
    // 6200 is 0x1838, written big-endian as 18 38.
    s->WriteInt16(6200);
    // Seeking past the written end leaves a gap that the file shows as zero bytes at offsets 2 to
    // 5.
    s->SetPosition(6);
    s->WriteBoolean(true);
    s->WriteUInt32(0xDEADBEEF);
    s->LittleEndian = true;
    s->WriteInt16(1);
    s->LittleEndian = false;
    // The length byte is 0x0A, for the 10 bytes of "Sans titre".
    s->WritePString(String("Sans titre"));
    s->Flush();
    // Flush alone puts all the data in the file: 2 + 4 gap + 1 + 4 + 2 + 1 + 10 = 24 bytes, before
    // any Close.
    EXPECT_EQ(TempDir::read(out.path()).size(), 24u);
    s->Close();
    s->Close(); // a second close changes nothing
    EXPECT_EQ(TempDir::read(out.path()),
              std::string("\x18\x38\0\0\0\0\x01\xDE\xAD\xBE\xEF\x01\x00\x0A", 14) + "Sans titre");
}

TEST_F(BinaryStreamTest, ANewFileNeverReplacesAnExistingOne) {
    auto existing = file("ledger.qmkp", "keep me");
    try {
        // Creating a stream on an existing path throws EEXIST, and the old contents stay
        // untouched.
        test::newFileStream(existing.path());
        FAIL() << "created over an existing file";
    } catch (const StreamError& e) {
        EXPECT_EQ(e.code(), EEXIST);
    }
    EXPECT_EQ(TempDir::read(existing.path()), "keep me");
}

TEST_F(BinaryStreamTest, FailuresCarryTheOsErrorAndThePathInFrench) {
    struct Case {
        std::string what;
        FolderItem target;
        int code;
    } cases[] = {
        {"missing file", FolderItem(dir.path() / "nope"), ENOENT},
        {"folder", FolderItem(dir.path()), EISDIR},
    };
    for (const auto& c : cases) {
        try {
            BinaryStream::Open(c.target);
            ADD_FAILURE() << c.what << ": opened";
        } catch (const StreamError& e) {
            EXPECT_EQ(e.code(), c.code) << c.what;
            EXPECT_EQ(e.op(), StreamOp::Open) << c.what;
            // The message names the path and the failed open, whatever the OS code.
            EXPECT_NE(std::string(e.what()).find(c.target.path().string()), std::string::npos);
            EXPECT_NE(std::string(e.what()).find("impossible d'ouvrir"), std::string::npos);
        }
    }
}

// Only a regular file is a document: the others are refused at once with a
// French cause (a FIFO without a writer would otherwise block the open for ever).
TEST_F(BinaryStreamTest, AnythingButARegularFileIsRefusedWithoutWaiting) {
    const auto fifo = dir.path() / "tube.qmkx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto sock = dir.path() / "socket.qmkx";
    const int sfd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // strncpy copies at most size - 1 bytes, so the zero-initialised address keeps its terminating
    // NUL.
    std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(sfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const struct {
        const char* label;
        std::filesystem::path path;
        const char* cause;
    } cases[] = {
        {"folder", dir.path(), "c'est un dossier, pas un document"},
        {"FIFO", fifo, "c'est un tube nommé, pas un document"},
        {"device", "/dev/null", "c'est un périphérique, pas un document"},
        {"socket", sock, "ce n'est pas un fichier ordinaire (périphérique absent ou socket)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            BinaryStream::Open(FolderItem(c.path));
            ADD_FAILURE() << "opened";
        } catch (const StreamError& e) {
            EXPECT_EQ(e.op(), StreamOp::Open);
            // The message wraps the path in French quotation marks with no-break spaces and
            // appends the cause.
            EXPECT_EQ(std::string(e.what()), "impossible d'ouvrir «\u00A0" + c.path.string() +
                                                 "\u00A0» (" + c.cause + ")");
        }
    }
    ::close(sfd);
}

TEST_F(BinaryStreamTest, AFailedWriteThrowsAndSetsTheErrorCode) {
    MemoryFileSystem mem;
    // The callback returns the errno to inject for each operation; only writes fail here, with
    // ENOSPC.
    test::FaultyFileSystem full(
        mem, [](FsOp op, const std::string&) { return op == FsOp::Write ? ENOSPC : 0; });
    auto s = test::newFileStream("/d/full", full);
    // Write does not throw here; the error appears only when Flush sends the data to the file
    // system.
    s->Write("abc");
    try {
        s->Flush();
        FAIL() << "flush succeeded";
    } catch (const StreamError& e) {
        EXPECT_EQ(e.code(), ENOSPC);
        EXPECT_NE(std::string(e.what()).find("plus de place sur le disque"), std::string::npos);
    }
    // The code stays recorded on the stream after the exception.
    EXPECT_EQ(s->LastErrorCode(), ENOSPC);
}

TEST_F(BinaryStreamTest, ReadOnlyStreamRefusesWrites) {
    auto s = BinaryStream::Open(file("ro", "x"));
    // A stream from Open is read-only, so any write throws.
    EXPECT_THROW(s->WriteInt8(1), StreamError);
    // A negative position throws as well.
    EXPECT_THROW(s->SetPosition(-1), StreamError);
}

} // namespace
} // namespace qmk
