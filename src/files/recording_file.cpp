#include "files/recording_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "files/archive.h"
#include "platform/core/atomic_file.h"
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
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Records read together on opening: a block of full records stays in the second-level cache
// while each group of four words goes to its rows. The store's rows lie almost exactly 256 KiB
// apart, so short blocks keep hitting the same cache sets.
constexpr int kReadBlock = 1024;

// Little-endian words of `samples` (records of `words` words) to rows[w][k]. Bytes are moved,
// never converted, so status codes and any float bit pattern arrive unchanged.
void TransposeRecords(const char* samples, int records, int words, std::uint32_t* const* rows) {
    const std::size_t rec = 4 * static_cast<std::size_t>(words);
    for (int k0 = 0; k0 < records; k0 += kReadBlock) {
        const int n = std::min(kReadBlock, records - k0);
        const char* block = samples + static_cast<std::size_t>(k0) * rec;
        int w = 0;
#if defined(__SSE2__)
        const int n4 = n & ~3;
        for (; w + 4 <= words; w += 4) {
            std::uint32_t* r0 = rows[w] + k0;
            std::uint32_t* r1 = rows[w + 1] + k0;
            std::uint32_t* r2 = rows[w + 2] + k0;
            std::uint32_t* r3 = rows[w + 3] + k0;
            const char* from = block + 4 * w;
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
            for (int j = n4; j < n; ++j)
                for (int q = 0; q < 4; ++q)
                    rows[w + q][k0 + j] = GetU32(block + j * rec + 4 * (w + q));
        }
#endif
        for (; w < words; ++w)
            for (int j = 0; j < n; ++j)
                rows[w][k0 + j] = GetU32(block + j * rec + 4 * w);
    }
}

// Everything a file holds, parsed and checked before the store is touched.
struct CParsedRecording {
    CRecordingFileInfo info;
    std::string header[kHeaderStrings];
    int nameCount = 0;
    std::string names[kMaxChannels];
    std::int32_t used[kMaxChannels] = {};
    int recordChannels = 0; // channels a record may carry: 64, or 8/16 in version 1000
    std::int32_t lastIndex = 0;
    std::string_view samples;
    std::size_t recordBytes = 0;
};

FileResult Truncated(const std::string& fileName, std::size_t at) {
    return FileFailure(FileStatus::kDamaged, fileName,
                       "the file ends early (at byte " + std::to_string(at) + ")");
}

FileResult Parse(std::string_view bytes, const std::string& fileName, CParsedRecording& p) {
    files::CByteReader in(bytes);
    if (!in.String(&p.info.tag))
        return FileFailure(FileStatus::kWrongFormat, fileName, "no model tag at the start",
                           IDS_UNKNOWN_MODEL);
    int model = -1;
    for (int m : {kModelQM1, kModelQM2, kModelQMX})
        if (p.info.tag == ModelTag(m))
            model = m;
    if (model < 0)
        return FileFailure(FileStatus::kWrongFormat, fileName,
                           "unknown model tag \"" + platform::ToUtf8(p.info.tag) +
                               "\" (QM-1, QM-2 or QM-X expected)",
                           IDS_UNKNOWN_MODEL);
    if (!in.U32(&p.info.version))
        return Truncated(fileName, in.Position());
    const std::uint32_t version = p.info.version;
    if (version != kRecordingVersion && version != kRecordingVersionOld)
        return FileFailure(FileStatus::kDamaged, fileName,
                           "version " + std::to_string(version) + " is neither 1000 nor 2000");
    if (version == kRecordingVersionOld && model == kModelQMX)
        return FileFailure(FileStatus::kDamaged, fileName,
                           "a version-1000 file cannot come from a QM-X");
    for (std::string& h : p.header)
        if (!in.String(&h))
            return Truncated(fileName, in.Position());

    if (version == kRecordingVersion) {
        p.nameCount = p.recordChannels = kMaxChannels;
        for (int c = 0; c < kMaxChannels; ++c) {
            std::int32_t flag;
            if (!in.I32(&flag) || !in.String(&p.names[c]))
                return Truncated(fileName, in.Position());
            p.used[c] = flag != 0;
        }
    } else {
        p.nameCount = p.recordChannels = model == kModelQM1 ? 8 : 16;
        for (int c = 0; c < p.nameCount; ++c)
            if (!in.String(&p.names[c]))
                return Truncated(fileName, in.Position());
        for (int c = 0; c < 16; ++c) {
            std::int32_t flag;
            if (!in.I32(&flag))
                return Truncated(fileName, in.Position());
            p.used[c] = flag != 0;
        }
    }
    if (!in.I32(&p.lastIndex))
        return Truncated(fileName, in.Position());
    if (p.lastIndex < 0 || p.lastIndex >= kMaxSamples)
        return FileFailure(FileStatus::kDamaged, fileName,
                           "last index " + std::to_string(p.lastIndex) + " lies outside 0 to " +
                               std::to_string(kMaxSamples - 1));
    int listed = 0;
    for (int c = 0; c < p.recordChannels; ++c)
        listed += p.used[c];
    p.recordBytes = 8 + 4 * static_cast<std::size_t>(listed);
    const std::size_t need = p.recordBytes * (static_cast<std::size_t>(p.lastIndex) + 1);
    if (need > in.Left())
        return FileFailure(FileStatus::kDamaged, fileName,
                           "the file ends early: " + std::to_string(p.lastIndex + 1) +
                               " samples need " + std::to_string(need) + " bytes, " +
                               std::to_string(in.Left()) + " are left");
    in.Take(need, &p.samples);
    return {};
}

void Commit(const CParsedRecording& p, CRecordingStore& store) {
    for (int i = 0; i < kHeaderStrings; ++i)
        *HeaderField(store, i) = platform::ToUtf8(p.header[i]);
    for (int c = 0; c < p.nameCount; ++c)
        store.m_channelName[c] = platform::ToUtf8(p.names[c]);
    int listed[kMaxChannels];
    int count = 0;
    for (int c = 0; c < kMaxChannels; ++c) {
        store.m_channelUsed[c] = p.used[c];
        store.m_channelShown[c] = p.used[c];
        if (c < p.recordChannels && p.used[c])
            listed[count++] = c;
    }
    store.m_lastIndex = p.lastIndex;
    // Word 0 of a record is the time, word 1 channel 0, then the listed channels.
    std::uint32_t* rows[2 + kMaxChannels];
    rows[0] = reinterpret_cast<std::uint32_t*>(store.m_sampleTime);
    rows[1] = reinterpret_cast<std::uint32_t*>(&store.m_reading[0]);
    for (int i = 0; i < count; ++i)
        rows[2 + i] = reinterpret_cast<std::uint32_t*>(&store.m_reading[listed[i] * kMaxSamples]);
    TransposeRecords(p.samples.data(), p.lastIndex + 1, 2 + count, rows);
    store.m_fileLoaded = 1;
}

} // namespace

namespace {

// Records go out in pieces of this many, so that a save needs no copy of the whole file.
constexpr int kRecordsPerPiece = 4096;

// The file's bytes handed to sink piece by piece; false as soon as sink fails.
template <typename Sink>
bool Encode(const CRecordingStore& store, int instrumentType, Sink&& sink) {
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
                PutU32(p + j * record, static_cast<std::uint32_t>(store.m_sampleTime[k0 + j]));
            for (int i = -1; i < count; ++i) {
                const float* from = &store.m_reading[(i < 0 ? 0 : listed[i]) * kMaxSamples + k0];
                char* to = p + 8 + 4 * i; // i = -1: channel 0 after the time
                for (int j = 0; j < n; ++j)
                    std::memcpy(to + j * record, &from[j], 4);
            }
            p += n * record;
        }
        if (!sink(std::string_view(piece.get(), static_cast<std::size_t>(p - piece.get()))))
            return false;
    }
    return true;
}

} // namespace

std::string EncodeRecording(const CRecordingStore& store, int instrumentType) {
    std::string bytes;
    Encode(store, instrumentType, [&](std::string_view piece) {
        bytes.append(piece);
        return true;
    });
    return bytes;
}

FileResult DecodeRecording(std::string_view bytes, const std::string& fileName,
                           CRecordingStore& store, CRecordingFileInfo* info) {
    auto parsed = std::make_unique<CParsedRecording>();
    FileResult result = Parse(bytes, fileName, *parsed);
    if (info)
        *info = parsed->info;
    if (!result.Ok())
        return result;
    Commit(*parsed, store);
    return result;
}

FileResult ReadRecordingFile(const std::string& path, CRecordingStore& store,
                             CRecordingFileInfo* info) {
    platform::CFileContents file;
    FileResult result = ReadFileBytes(path, &file);
    if (!result.Ok())
        return result;
    return DecodeRecording(file.Bytes(), path, store, info);
}

FileResult WriteRecordingFile(const std::string& path, const CRecordingStore& store,
                              int instrumentType) {
    platform::CFileReplacement file;
    std::string error;
    if (!file.Open(path, &error) ||
        !Encode(store, instrumentType,
                [&](std::string_view piece) { return file.Write(piece, &error); }) ||
        !file.Commit(&error))
        return FileFailure(FileStatus::kCannotWrite, path, error);
    return {};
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
