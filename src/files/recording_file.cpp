#include "files/recording_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "files/archive.h"
#include "files/test_block.h"
#include "platform/core/atomic_file.h"
#include "platform/core/reslib.h"
#include "platform/core/text.h"
#include "resources/resource.h"

namespace {

constexpr int kHeaderStrings = 6;
// Records copied together on saving, from the store's channel-major rows into the file's
// sample-major records.
constexpr int kBlock = 256;

std::string* HeaderField(CRecordingStore& store, int i) {
    std::string* fields[kHeaderStrings] = {&store.m_humidity,         &store.m_manufacturer,
                                           &store.m_instrumentNumber, &store.m_operatorName,
                                           &store.m_instrumentType,   &store.m_testDate};
    return fields[i];
}

const std::string& HeaderField(const CRecordingStore& store, int i) {
    return *HeaderField(const_cast<CRecordingStore&>(store), i);
}

char* PutU32(char* p, std::uint32_t v) {
    p[0] = static_cast<char>(v);
    p[1] = static_cast<char>(v >> 8);
    p[2] = static_cast<char>(v >> 16);
    p[3] = static_cast<char>(v >> 24);
    return p + 4;
}

std::uint32_t GetU32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
           (std::uint32_t{b[3]} << 24);
}

// Records read and moved to their rows together on opening: a piece of full records (135 KiB)
// stays in the second-level cache between the read and the move, so the file's bytes are never
// written to main memory and read back before they reach their rows.
constexpr int kReadRecords = 512;
// The first read of a file, which holds the header unless its strings are very long.
constexpr std::size_t kFirstRead = 64 * 1024;
// Files of at least this many records are read by two threads where the source allows it.
constexpr int kTwoReadersFrom = 4 * kReadRecords;

// Little-endian words of `records` records (of `words` words) to rows[w][first + k]. Bytes are
// moved, never converted, so status codes and any float bit pattern arrive unchanged.
void TransposeRecords(const char* samples, int records, int words, std::uint32_t* const* rows,
                      int first) {
    const std::size_t rec = 4 * static_cast<std::size_t>(words);
    int w = 0;
#if defined(__SSE2__)
    const int n4 = records & ~3;
    for (; w + 4 <= words; w += 4) {
        std::uint32_t* r0 = rows[w] + first;
        std::uint32_t* r1 = rows[w + 1] + first;
        std::uint32_t* r2 = rows[w + 2] + first;
        std::uint32_t* r3 = rows[w + 3] + first;
        const char* from = samples + 4 * w;
        for (int j = 0; j < n4; j += 4, from += 4 * rec) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + rec));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * rec));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 3 * rec));
            const __m128i ab0 = _mm_unpacklo_epi32(a, b); // a0 b0 a1 b1
            const __m128i cd0 = _mm_unpacklo_epi32(c, d);
            const __m128i ab2 = _mm_unpackhi_epi32(a, b); // a2 b2 a3 b3
            const __m128i cd2 = _mm_unpackhi_epi32(c, d);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(r0 + j), _mm_unpacklo_epi64(ab0, cd0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(r1 + j), _mm_unpackhi_epi64(ab0, cd0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(r2 + j), _mm_unpacklo_epi64(ab2, cd2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(r3 + j), _mm_unpackhi_epi64(ab2, cd2));
        }
        for (int j = n4; j < records; ++j)
            for (int q = 0; q < 4; ++q)
                rows[w + q][first + j] = GetU32(samples + AsIndex(j) * rec + 4 * AsIndex(w + q));
    }
#endif
    for (; w < words; ++w)
        for (int j = 0; j < records; ++j)
            rows[w][first + j] = GetU32(samples + AsIndex(j) * rec + 4 * AsIndex(w));
}

// Everything a file holds before its samples, parsed and checked before the store is touched.
struct CParsedRecording {
    CRecordingFileInfo info;
    std::string header[kHeaderStrings];
    int nameCount = 0;
    std::string names[kMaxChannels];
    std::int32_t used[kMaxChannels] = {};
    int recordChannels = 0; // channels a record may carry: 64, or 8/16 in version 1000
    std::int32_t lastIndex = 0;
    std::size_t samplesAt = 0; // offset of the first record
    std::size_t recordBytes = 0;
    bool cut = false;              // the bytes ran out before the header did
    int listed[kMaxChannels] = {}; // channels a record carries after channel 0
    int listedCount = 0;

    int Records() const { return lastIndex + 1; }
    int Words() const { return 2 + listedCount; }
};

FileResult EndsEarly(const std::string& fileName, std::uint64_t at) {
    return FileFailure(FileStatus::kDamaged, fileName,
                       "the file ends early (at byte " + std::to_string(at) + ")");
}

FileResult Truncated(const std::string& fileName, std::size_t at, CParsedRecording& p) {
    p.cut = true;
    return EndsEarly(fileName, at);
}

// The model tag at the start of the file.
FileResult ReadModel(files::CByteReader& in, const std::string& fileName, CParsedRecording& p,
                     int& model) {
    if (!in.String(&p.info.tag)) {
        p.cut = true;
        return FileFailure(FileStatus::kWrongFormat, fileName, "no model tag at the start",
                           IDS_UNKNOWN_MODEL);
    }
    model = -1;
    for (int m : {kModelQM1, kModelQM2, kModelQMX})
        if (p.info.tag == ModelTag(m))
            model = m;
    if (model < 0)
        return FileFailure(FileStatus::kWrongFormat, fileName,
                           "unknown model tag \"" + platform::ToUtf8(p.info.tag) +
                               "\" (QM-1, QM-2 or QM-X expected)",
                           IDS_UNKNOWN_MODEL);
    return {};
}

// The version after the tag: one this program reads, and one the model can have written.
FileResult ReadVersion(files::CByteReader& in, const std::string& fileName, int model,
                       CParsedRecording& p) {
    if (!in.U32(&p.info.version))
        return Truncated(fileName, in.Position(), p);
    const std::uint32_t version = p.info.version;
    if (version != kRecordingVersion && version != kRecordingVersionOld)
        return FileFailure(FileStatus::kDamaged, fileName,
                           "version " + std::to_string(version) + " is neither 1000 nor 2000");
    if (version == kRecordingVersionOld && model == kModelQMX)
        return FileFailure(FileStatus::kDamaged, fileName,
                           "a version-1000 file cannot come from a QM-X");
    return {};
}

// The channels: version 2000 keeps a used flag and a name for each of all 64; version 1000 the
// names of the model's 8 or 16, then 16 used flags.
FileResult ReadChannels(files::CByteReader& in, const std::string& fileName, int model,
                        CParsedRecording& p) {
    if (p.info.version == kRecordingVersion) {
        p.nameCount = p.recordChannels = kMaxChannels;
        for (int c = 0; c < kMaxChannels; ++c) {
            std::int32_t flag;
            if (!in.I32(&flag) || !in.String(&p.names[c]))
                return Truncated(fileName, in.Position(), p);
            p.used[c] = flag != 0;
        }
        return {};
    }
    p.nameCount = p.recordChannels = model == kModelQM1 ? 8 : 16;
    for (int c = 0; c < p.nameCount; ++c)
        if (!in.String(&p.names[c]))
            return Truncated(fileName, in.Position(), p);
    for (int c = 0; c < 16; ++c) {
        std::int32_t flag;
        if (!in.I32(&flag))
            return Truncated(fileName, in.Position(), p);
        p.used[c] = flag != 0;
    }
    return {};
}

// The last sample's index, the channels each record carries, and whether the records fit in
// the file of fileSize bytes.
FileResult ReadSampleExtent(files::CByteReader& in, std::uint64_t fileSize,
                            const std::string& fileName, CParsedRecording& p) {
    if (!in.I32(&p.lastIndex))
        return Truncated(fileName, in.Position(), p);
    if (p.lastIndex < 0 || p.lastIndex >= kMaxSamples)
        return FileFailure(FileStatus::kDamaged, fileName,
                           "last index " + std::to_string(p.lastIndex) + " lies outside 0 to " +
                               std::to_string(kMaxSamples - 1));
    for (int c = 0; c < p.recordChannels; ++c)
        if (p.used[c])
            p.listed[p.listedCount++] = c;
    p.recordBytes = 4 * static_cast<std::size_t>(p.Words());
    p.samplesAt = in.Position();
    const std::uint64_t need = p.recordBytes * static_cast<std::uint64_t>(p.Records());
    const std::uint64_t left = fileSize - p.samplesAt;
    if (need > left)
        return FileFailure(FileStatus::kDamaged, fileName,
                           "the file ends early: " + std::to_string(p.Records()) +
                               " samples need " + std::to_string(need) + " bytes, " +
                               std::to_string(left) + " are left");
    return {};
}

// The header from `bytes`, the first bytes of a file of fileSize bytes; the samples are only
// checked to fit in the file.
FileResult Parse(std::string_view bytes, std::uint64_t fileSize, const std::string& fileName,
                 CParsedRecording& p) {
    files::CByteReader in(bytes);
    int model = -1;
    if (FileResult r = ReadModel(in, fileName, p, model); !r.Ok())
        return r;
    if (FileResult r = ReadVersion(in, fileName, model, p); !r.Ok())
        return r;
    for (std::string& h : p.header)
        if (!in.String(&h))
            return Truncated(fileName, in.Position(), p);
    if (FileResult r = ReadChannels(in, fileName, model, p); !r.Ok())
        return r;
    return ReadSampleExtent(in, fileSize, fileName, p);
}

// The rows the words of a record go to: word 0 the time, word 1 channel 0, then the listed
// channels.
void RecordRows(const CParsedRecording& p, CSampleTimes& time, CSampleReadings& reading,
                std::uint32_t** rows) {
    rows[0] = reinterpret_cast<std::uint32_t*>(time.data());
    rows[1] = reinterpret_cast<std::uint32_t*>(reading.data());
    for (int i = 0; i < p.listedCount; ++i)
        rows[2 + i] = reinterpret_cast<std::uint32_t*>(reading.data() + p.listed[i] * kMaxSamples);
}

// Everything but the sample arrays.
void Commit(const CParsedRecording& p, CRecordingStore& store) {
    for (int i = 0; i < kHeaderStrings; ++i)
        *HeaderField(store, i) = platform::ToUtf8(p.header[i]);
    for (int c = 0; c < p.nameCount; ++c)
        store.m_channelName[c] = platform::ToUtf8(p.names[c]);
    for (int c = 0; c < kMaxChannels; ++c) {
        store.m_channelUsed[c] = p.used[c];
        store.m_channelShown[c] = p.used[c];
    }
    store.m_lastIndex = p.lastIndex;
    store.m_fileLoaded = 1;
}

// Into the load arrays, what the file does not carry, from the store's arrays: the rows of
// channels it does not list and every row past its last sample. A load changes nothing else.
void CopyUncarried(const CParsedRecording& p, const CRecordingStore& store,
                   CRecordingStore::CLoadArrays& load) {
    const std::size_t n = static_cast<std::size_t>(p.Records());
    const std::size_t tail = (kMaxSamples - n) * 4;
    std::memcpy(load.time.data() + n, store.m_sampleTime.data() + n, tail);
    bool carried[kMaxChannels] = {true};
    for (int i = 0; i < p.listedCount; ++i)
        carried[p.listed[i]] = true;
    for (int c = 0; c < kMaxChannels; ++c) {
        const std::size_t row = static_cast<std::size_t>(c) * kMaxSamples;
        if (carried[c])
            std::memcpy(load.reading.data() + row + n, store.m_reading.data() + row + n, tail);
        else
            std::memcpy(load.reading.data() + row, store.m_reading.data() + row, kMaxSamples * 4);
    }
}

} // namespace

namespace {

// Records go out in pieces of this many, so that a save needs no copy of the whole file.
constexpr int kRecordsPerPiece = 4096;

// The file's bytes handed to sink piece by piece; false as soon as sink fails.
template <typename Sink>
bool Encode(const CRecordingStore& store, int instrumentType, const CRecordedTest* test,
            Sink&& sink) {
    files::CByteWriter out;
    out.String(ModelTag(instrumentType));
    out.U32(kRecordingVersion);
    for (int i = 0; i < kHeaderStrings; ++i)
        out.String(HeaderField(store, i));
    int listed[kMaxChannels];
    int count = 0;
    for (int c = 0; c < kMaxChannels; ++c) {
        const bool used = store.m_channelUsed[c] != 0;
        out.I32(used ? 1 : 0);
        out.String(store.m_channelName[c]);
        if (used)
            listed[count++] = c;
    }
    const int last = store.m_lastIndex < 0              ? 0
                     : store.m_lastIndex >= kMaxSamples ? kMaxSamples - 1
                                                        : store.m_lastIndex;
    out.I32(last);
    if (!sink(std::string_view(out.Bytes())))
        return false;
    const std::size_t record = 8 + 4 * static_cast<std::size_t>(count);
    std::unique_ptr<char[]> piece(new char[record * kRecordsPerPiece]);
    for (int first = 0; first <= last; first += kRecordsPerPiece) {
        const int end = std::min(last + 1, first + kRecordsPerPiece);
        char* p = piece.get();
        for (int k0 = first; k0 < end; k0 += kBlock) {
            const int n = std::min(kBlock, end - k0);
            for (int j = 0; j < n; ++j)
                PutU32(p + AsIndex(j) * record,
                       static_cast<std::uint32_t>(store.m_sampleTime[k0 + j]));
            for (int i = -1; i < count; ++i) {
                const float* from = &store.m_reading[(i < 0 ? 0 : listed[i]) * kMaxSamples + k0];
                char* to = p + 8 + 4 * i; // i = -1: channel 0 after the time
                for (int j = 0; j < n; ++j)
                    std::memcpy(to + AsIndex(j) * record, &from[j], 4);
            }
            p += AsIndex(n) * record;
        }
        if (!sink(std::string_view(piece.get(), static_cast<std::size_t>(p - piece.get()))))
            return false;
    }
    return !test || sink(std::string_view(EncodeTestBlock(*test)));
}

void SetTestProblem(CRecordingFileInfo* info, const CTestBlockProblem& problem) {
    info->testProblem = problem.text;
    info->testProblemId = problem.stringId;
    info->testProblemValue = problem.value;
}

// The bytes after the samples, read as a test block into info.
void ReadTestBlock(std::string_view bytes, CRecordingFileInfo* info) {
    if (!info || bytes.empty())
        return;
    CRecordedTest test;
    CTestBlockProblem problem;
    if (DecodeTestBlock(bytes, &test, &problem))
        info->test = std::move(test);
    else
        SetTestProblem(info, problem);
}

} // namespace

std::string EncodeRecording(const CRecordingStore& store, int instrumentType,
                            const CRecordedTest* test) {
    std::string bytes;
    // Grown once: auto-save takes this copy on the window's thread.
    std::size_t used = 0;
    for (const std::int32_t flag : store.m_channelUsed)
        used += flag != 0 ? 1 : 0;
    const auto samples =
        static_cast<std::size_t>(std::clamp(store.m_lastIndex, 0, kMaxSamples - 1)) + 1;
    bytes.reserve(samples * (8 + 4 * used) + 64 * 1024); // the strings fit in the rest
    Encode(store, instrumentType, test, [&](std::string_view piece) {
        bytes.append(piece);
        return true;
    });
    return bytes;
}

FileResult DecodeRecording(std::string_view bytes, const std::string& fileName,
                           CRecordingStore& store, CRecordingFileInfo* info) {
    if (bytes.size() > kMaxRecordingFileBytes)
        return TooLargeFailure(fileName);
    auto parsed = std::make_unique<CParsedRecording>();
    const CParsedRecording& p = *parsed;
    FileResult result = Parse(bytes, bytes.size(), fileName, *parsed);
    if (info)
        *info = p.info;
    if (!result.Ok())
        return result;
    // Every byte is at hand and checked: the store's own arrays can take the samples.
    std::uint32_t* rows[2 + kMaxChannels];
    RecordRows(p, store.m_sampleTime, store.m_reading, rows);
    for (int k = 0; k < p.Records(); k += kReadRecords)
        TransposeRecords(bytes.data() + p.samplesAt + AsIndex(k) * p.recordBytes,
                         std::min(kReadRecords, p.Records() - k), p.Words(), rows, k);
    Commit(p, store);
    ReadTestBlock(bytes.substr(p.samplesAt + p.recordBytes * AsIndex(p.Records())), info);
    return result;
}

namespace {

// The first piece that could not be read, if any.
struct CPieceFailure {
    int piece = std::numeric_limits<int>::max();
    FileResult result;
};

// Pieces first, first + step, ... read and moved to their rows. A reader skips the pieces after
// one that failed (`failed`, shared by the readers), so the failure reported is always the first.
CPieceFailure ReadPieces(CByteSource& source, const CParsedRecording& p, std::uint32_t* const* rows,
                         const std::string& fileName, char* piece, int first, int step,
                         std::atomic<int>& failed) {
    std::string error;
    for (int i = first; i * kReadRecords < p.Records(); i += step) {
        if (i > failed.load(std::memory_order_relaxed))
            break;
        const int k = i * kReadRecords;
        const int n = std::min(kReadRecords, p.Records() - k);
        const std::uint64_t at = p.samplesAt + static_cast<std::uint64_t>(k) * p.recordBytes;
        const std::size_t count = AsIndex(n) * p.recordBytes;
        const std::int64_t got = source.ReadAt(at, piece, count, &error);
        if (got < 0 || static_cast<std::size_t>(got) < count) {
            int seen = failed.load();
            while (i < seen && !failed.compare_exchange_weak(seen, i)) {
            }
            if (got < 0)
                return {i, FileFailure(FileStatus::kCannotOpen, fileName, error)};
            return {i, EndsEarly(fileName, at + static_cast<std::uint64_t>(got))};
        }
        TransposeRecords(piece, n, p.Words(), rows, k);
    }
    return {};
}

// Every piece of the samples to its rows. A large file from a source that can be read from two
// threads is read by two: one thread moves a piece to its rows at about the speed the system
// copies it from the page cache, so two halve the time.
CPieceFailure ReadAllPieces(CByteSource& source, const CParsedRecording& p,
                            std::uint32_t* const* rows, const std::string& fileName) {
    const std::size_t pieceBytes = p.recordBytes * kReadRecords;
    std::atomic<int> failed{std::numeric_limits<int>::max()};
    std::unique_ptr<char[]> own(new char[pieceBytes]);
    if (source.ConcurrentReads() && p.Records() >= kTwoReadersFrom) {
        std::unique_ptr<char[]> other(new char[pieceBytes]);
        CPieceFailure second;
        std::exception_ptr thrown;
        std::optional<std::jthread> helper;
        try {
            helper.emplace([&] {
                try {
                    second = ReadPieces(source, p, rows, fileName, other.get(), 1, 2, failed);
                } catch (...) {
                    thrown = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            // No thread to be had: one reader does it all below.
        }
        if (helper) {
            CPieceFailure first = ReadPieces(source, p, rows, fileName, own.get(), 0, 2, failed);
            helper->join();
            if (thrown)
                std::rethrow_exception(thrown);
            return second.piece < first.piece ? second : first;
        }
    }
    return ReadPieces(source, p, rows, fileName, own.get(), 0, 1, failed);
}

} // namespace

FileResult ReadRecording(CByteSource& source, const std::string& fileName, CRecordingStore& store,
                         CRecordingFileInfo* info) {
    const std::uint64_t size = source.Size();
    std::unique_ptr<CParsedRecording> parsed;
    std::string head, error;
    FileResult result;
    // The header is read again, four times as long, while its strings run past what was read.
    for (std::uint64_t want = std::min<std::uint64_t>(size, kFirstRead);;
         want = std::min<std::uint64_t>(size, 4 * want)) {
        head.resize(want);
        const std::int64_t got = source.ReadAt(0, head.data(), want, &error);
        if (got < 0)
            return FileFailure(FileStatus::kCannotOpen, fileName, error);
        head.resize(static_cast<std::size_t>(got));
        parsed = std::make_unique<CParsedRecording>();
        result = Parse(head, size, fileName, *parsed);
        if (result.Ok() || !parsed->cut || head.size() < want || want == size)
            break;
    }
    CParsedRecording& p = *parsed;
    if (info)
        *info = p.info;
    if (!result.Ok())
        return result;

    if (!store.m_loadArrays)
        store.m_loadArrays = std::make_unique<CRecordingStore::CLoadArrays>();
    CRecordingStore::CLoadArrays& load = *store.m_loadArrays;
    std::uint32_t* rows[2 + kMaxChannels];
    RecordRows(p, load.time, load.reading, rows);
    const CPieceFailure failure = ReadAllPieces(source, p, rows, fileName);
    if (!failure.result.Ok())
        return failure.result;
    CopyUncarried(p, store, load);
    store.m_sampleTime.swap(load.time);
    store.m_reading.swap(load.reading);
    Commit(p, store);
    const std::uint64_t end = p.samplesAt + p.recordBytes * static_cast<std::uint64_t>(p.Records());
    if (info && size > end) {
        // A block too long to be one, or one that cannot be read, costs the test, not the file.
        if (size - end > kMaxTestBlockBytes + kTestBlockFrame) {
            SetTestProblem(info, {"the test block is longer than any test; the recording opens "
                                  "without its test",
                                  IDS_TEST_BLOCK_TOO_LONG,
                                  {}});
            return {};
        }
        std::string block(static_cast<std::size_t>(size - end), '\0');
        const std::int64_t got = source.ReadAt(end, block.data(), block.size(), &error);
        if (got != static_cast<std::int64_t>(block.size()))
            SetTestProblem(info, {"the test block cannot be read (" +
                                      (got < 0 ? error : std::string("it ends early")) +
                                      "); the recording opens without its test",
                                  got < 0 ? IDS_TEST_BLOCK_UNREADABLE : IDS_TEST_BLOCK_ENDS_EARLY,
                                  got < 0 ? error : std::string()});
        else
            ReadTestBlock(block, info);
    }
    return {};
}

std::int64_t CMemorySource::ReadAt(std::uint64_t offset, char* to, std::size_t count,
                                   std::string*) {
    const std::size_t n = offset < m_bytes.size() ? std::min(count, m_bytes.size() - offset) : 0;
    std::memcpy(to, m_bytes.data() + offset, n);
    return static_cast<std::int64_t>(n);
}

namespace {

class CFileSource : public CByteSource {
public:
    explicit CFileSource(platform::CFileReader& file) : m_file(file) {}
    std::uint64_t Size() const override { return m_file.Size(); }
    // pread moves no shared file position.
    bool ConcurrentReads() const override { return true; }
    std::int64_t ReadAt(std::uint64_t offset, char* to, std::size_t count,
                        std::string* error) override {
        return m_file.ReadAt(offset, to, count, error);
    }

private:
    platform::CFileReader& m_file;
};

} // namespace

FileResult ReadRecordingFile(const std::string& path, CRecordingStore& store,
                             CRecordingFileInfo* info) {
    platform::CFileReader file;
    std::string error;
    if (!file.Open(path, kMaxRecordingFileBytes, &error))
        return FileFailure(FileStatus::kCannotOpen, path, error);
    if (!file.IsRegular()) {
        platform::CFileContents whole;
        if (!whole.Read(file, kMaxRecordingFileBytes, &error))
            return FileFailure(FileStatus::kCannotOpen, path, error);
        return DecodeRecording(whole.Bytes(), path, store, info);
    }
    CFileSource source(file);
    return ReadRecording(source, path, store, info);
}

FileResult WriteRecordingFile(const std::string& path, const CRecordingStore& store,
                              int instrumentType, const CRecordedTest* test) {
    platform::CFileReplacement file;
    std::string error;
    if (!file.Open(path, &error) ||
        !Encode(store, instrumentType, test,
                [&](std::string_view piece) { return file.Write(piece, &error); }) ||
        !file.Commit(&error)) {
        FileResult result = FileFailure(FileStatus::kCannotWrite, path, error);
        result.systemError = file.ErrorCode();
        return result;
    }
    return {};
}

std::string RecordingFileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    const std::size_t dot = path.find_last_of('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? path.substr(0, dot) : path) + ".qmx";
}

std::string DocumentTitle(const std::string& path, const std::string& proposed) {
    if (path.empty())
        return proposed;
    const std::string copy = path.substr(0, 255);
    const std::size_t slash = copy.find_last_of("\\/");
    std::string last = slash == std::string::npos ? copy : copy.substr(slash + 1);
    if (last.size() > 3)
        last.resize(last.size() - 4);
    return last;
}

std::string TestProblemText(const CRecordingFileInfo& info) {
    const std::string words =
        info.testProblemId ? LoadResString(info.testProblemId) : std::string();
    if (words.empty())
        return info.testProblem;
    return FillIn(words, {info.testProblemValue});
}
