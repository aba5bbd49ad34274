// Reading a pairs file (format drawn in pairs_format.h). Every read is bounded by the mapping:
// the header and the tables are checked whole at open (their checksums and their layout), a
// directory entry and its list when a search asks for them.
#include "index/pairs.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "index/slots.h"
#include "platform/coding.h"
#include "platform/checksum.h"

namespace kolva {

namespace {

// Size of the tables before the directory, for key count k and a aliases.
uint64_t TablesBeforeDirectory(uint64_t k, uint64_t a) {
    // Adds up the tables that lie between the header and the directory, in the order Open lays
    // them out: the clean-slot bits, 4 bytes per key, two row-start tables of k + 1 four-byte
    // entries each, 8 bytes per alias, 1 + 4 bytes per key (apart flag and entry count), and two
    // four-byte row checksums per key.
    return kSlotBits / 8 + 4 * k + 8 * (k + 1) + 8 * a + 5 * k + 8 * k;
}

// Reads the LEB128 number at list.bytes[q] (low seven bits first) and moves q past it. False
// when the number runs past the list or beyond 35 bits.
bool ReadListNumber(const PageList& list, uint32_t& q, uint64_t& value) {
    // Each byte gives seven bits, the high bit saying another byte follows: bytes 0x96 0x01 give
    // 0x16 | 1 << 7 = 150.
    value = 0;
    int shift = 0;
    uint8_t b;
    do {
        // Bytes are read at shifts 0, 7, 14, 21 and 28, so a sixth byte (shift 35) fails, as does
        // a number cut off at the list's end.
        if (q == list.size || shift > 28) return false;
        b = list.bytes[q++];
        value |= uint64_t(b & 0x7F) << shift;
        shift += 7;
    } while (b & 0x80);
    return true;
}

}  // namespace

// Checksums the whole postings file when it has at most kPostingsSamples blocks; a larger file is
// checksummed over kPostingsSamples blocks spread evenly from the first to the last, chained
// through the running value h.
bool PostingsSamplesChecksum(const ReadOnlyFile& postings, uint64_t& sum) {
    uint64_t size;
    if (!postings.Size(size)) return false;
    const uint64_t blocks = (size + kBlockSize - 1) / kBlockSize;
    std::string bytes;
    if (blocks <= kPostingsSamples) {
        bytes.resize(size_t(size));
        if (!postings.ReadAt(0, bytes.data(), bytes.size())) return false;
        sum = Checksum64(bytes.data(), bytes.size());
        return true;
    }
    bytes.resize(kBlockSize);
    uint64_t h = 0;
    for (uint64_t i = 0; i < kPostingsSamples; ++i) {
        // Spreads the samples over blocks 0 to blocks - 1: with 10 blocks and 4 samples the blocks
        // read are 0, 3, 6 and 9.
        const uint64_t block = i * (blocks - 1) / (kPostingsSamples - 1);
        const uint64_t start = block * kBlockSize;
        // The last block can be shorter than kBlockSize, so only what is left of the file is read.
        const size_t n = size_t(std::min<uint64_t>(kBlockSize, size - start));
        if (!postings.ReadAt(start, bytes.data(), n)) return false;
        h = Checksum64(bytes.data(), n, h);
    }
    sum = h;
    return true;
}

// Fills out only when every read succeeds; a missing variant table leaves the table fields as a
// default PairsFingerprint has them.
bool FingerprintOf(const ReadOnlyFile& header, const ReadOnlyFile& postings,
                   const std::string* table, PairsFingerprint& out) {
    PairsFingerprint fp;
    if (!header.Size(fp.headerSize)) return false;
    // Read a piece at a time: through a mapping, the first touch of each of its pages costs
    // more than reading it (the real collection's 1.5 MB header: 1.3 ms against 0.75 ms).
    constexpr size_t kPiece = size_t(64) << 10;  // a multiple of 32
    const std::unique_ptr<uint8_t[]> piece(new uint8_t[kPiece]);
    // The running checksum is told the total size up front, and the pieces are fed to it in file
    // order.
    Checksum64Pieces sum(fp.headerSize);
    for (uint64_t at = 0; at < fp.headerSize; at += kPiece) {
        const size_t n = size_t(std::min<uint64_t>(kPiece, fp.headerSize - at));
        if (!header.ReadAt(at, piece.get(), n)) return false;
        sum.Add(piece.get(), n);
    }
    fp.headerChecksum = sum.Sum();
    if (!postings.Size(fp.postingsSize) || !PostingsSamplesChecksum(postings, fp.postingsChecksum))
        return false;
    if (table) {
        fp.tableSize = table->size();
        fp.tableChecksum = Checksum64(table->data(), table->size());
    }
    out = fp;
    return true;
}

// The fingerprint covers the index's header and postings files named after the stem, plus the
// variant table in the folder when it can be read whole.
bool ComputePairsFingerprint(const std::filesystem::path& folder, const std::string& stem,
                             PairsFingerprint& out) {
    ReadOnlyFile header, postings;
    if (!header.Open(folder / (stem + "-idx.h")) || !postings.Open(folder / (stem + "-idx.m")))
        return false;
    std::string table;
    // A table that cannot be read is not a failure: the fingerprint is then taken without it.
    const bool hasTable = ReadWholeFile(folder / "yitizi.txt", table);
    return FingerprintOf(header, postings, hasTable ? &table : nullptr, out);
}

// A slot whose code point belongs to a variant group takes the key of the first group listing it;
// a slot with no code point, or in no group, is its own key.
int32_t PairKey(int32_t slot, const std::vector<VariantGroup>& groups) {
    const uint32_t c = SlotToCodePoint(slot);
    if (c == UINT32_MAX) return slot;
    for (size_t g = 0; g < groups.size(); ++g)
        for (uint32_t member : groups[g])
            if (member == c) return kVariantSlotBase + int32_t(g);
    return slot;
}

// Builds the same mapping as PairKey for every slot at once: a character in several groups keeps
// the first group's key, and a group member with no slot is skipped.
std::vector<int32_t> PairKeys(const std::vector<VariantGroup>& groups) {
    std::vector<int32_t> keys(kSlotCount);
    std::vector<bool> grouped(kSlotCount, false);
    for (int32_t s = 0; s < kSlotCount; ++s) keys[size_t(s)] = s;
    for (size_t g = 0; g < groups.size(); ++g)
        for (uint32_t member : groups[g]) {
            const int32_t s = CharToSlot(member);
            if (s < 0 || grouped[size_t(s)]) continue;
            grouped[size_t(s)] = true;
            keys[size_t(s)] = kVariantSlotBase + int32_t(g);
        }
    return keys;
}

// Decodes either kind of list into ascending pages, failing on any list whose size, pages or count
// disagree with what its entry says.
bool DecodePageList(const PageList& list, uint32_t pageLimit, std::vector<uint32_t>& pages) {
    pages.clear();
    if (list.kind == kPairBitmap) {
        // A bitmap holds one bit per page below pageLimit, so its size is fixed; bit b of byte i
        // is page i * 8 + b, so byte 3 holding 0b101 gives pages 24 and 26.
        if (list.size != (uint64_t(pageLimit) + 7) / 8) return false;
        for (uint32_t i = 0; i < list.size; ++i)
            for (uint32_t b = list.bytes[i]; b != 0; b &= b - 1) {
                const uint32_t page = i * 8 + uint32_t(__builtin_ctz(b));
                if (page >= pageLimit) return false;
                pages.push_back(page);
            }
        return pages.size() == list.count;
    }
    if (list.kind != kPairList) return false;
    // Every page takes at least one byte and lies below pageLimit: a count beyond either cannot
    // be read back, and the room reserved for it must not come from a damaged file.
    if (list.count > list.size || list.count > pageLimit) return false;
    pages.reserve(list.count);
    uint64_t page = 0;
    uint32_t q = 0;
    while (q < list.size) {
        uint64_t value;
        if (!ReadListNumber(list, q, value)) return false;
        // The first number is a page, each later one a gap to the previous page; a zero gap would
        // repeat a page, so it marks damage: bytes 5, 3, 2 give pages 5, 8 and 10.
        if (!pages.empty() && value == 0) return false;
        page = pages.empty() ? value : page + value;
        // Stops as soon as the list would hold more pages than its count, before pushing beyond
        // the reserved room.
        if (page >= pageLimit || pages.size() == list.count) return false;
        pages.push_back(uint32_t(page));
    }
    return pages.size() == list.count;
}

// Unlike DecodePageList, narrows existing candidates: each listed page up to the last candidate is
// offered to the keeper, and the rest of the list is never read.
bool KeepListedPages(const PageList& list, uint32_t pageLimit, std::vector<uint32_t>& candidates) {
    if (list.kind != kPairList) return false;
    // No candidates left means nothing can be dropped, so the list is not read at all.
    if (candidates.empty()) return true;
    CandidateKeeper keeper(candidates);
    const uint32_t last = keeper.Last();
    uint64_t page = 0;
    uint32_t q = 0, read = 0;
    // At least one number is read, then reading stops once a page reaches the last candidate,
    // since no later page can match one.
    while (q < list.size && (read == 0 || page < last)) {
        uint64_t value;
        if (!ReadListNumber(list, q, value)) return false;
        if (read != 0 && value == 0) return false;
        page = read == 0 ? value : page + value;
        if (page >= pageLimit || ++read > list.count) return false;
        keeper.Offer(page);
    }
    keeper.Finish();
    return true;
}

// Checks a bitmap read in place: its size must match pageLimit, no bit may stand for a page at or
// past pageLimit, and its bits must add up to its count.
bool BitmapListSound(const PageList& list, uint32_t pageLimit) {
    const uint64_t size = (uint64_t(pageLimit) + 7) / 8;
    if (list.kind != kPairBitmap || list.size != size) return false;
    const size_t words = size_t((size + 7) / 8);
    uint64_t count = 0;
    for (size_t w = 0; w < words; ++w) count += uint64_t(__builtin_popcountll(BitmapWord(list, w)));
    // Every page the list holds lies below pageLimit, and it holds as many as it says.
    const uint32_t tail = pageLimit % 64;  // pages in the last word, when it is not full
    // With pageLimit 100 the last word holds pages 64 to 99, so tail is 36 and every bit from 36
    // up must be clear.
    if (tail != 0 && BitmapWord(list, words - 1) >> tail != 0) return false;
    return count == list.count;
}

// Accepts a header only when its counts stay within the key limit and the file's size is exactly
// header, tables, stored points and lists added up; only the tables before the directory are
// checksummed here, the directory rows and lists when a search first reads them.
bool ReadPairsHeader(const uint8_t* data, uint64_t size, PairsHeader& h) {
    if (!DecodePairsHeader(data, size, h) || h.fileSize != size) return false;
    // At most one pair per ordered pair of keys, for each of the two distances.
    if (h.keyCount > kMaxPairKeys || uint64_t(h.pairCount) > uint64_t(h.keyCount) * h.keyCount ||
        uint64_t(h.apartCount) > uint64_t(h.keyCount) * h.keyCount || h.aliasCount > kSlotBits)
        return false;
    const uint64_t before = TablesBeforeDirectory(h.keyCount, h.aliasCount);
    const uint64_t tables =
        before + uint64_t(kPairEntrySize) * (uint64_t(h.pairCount) + h.apartCount);
    const uint64_t slotEntries = uint64_t(kPointSlotEntrySize) * h.pointSlots;
    // The points area must hold its slot entries followed by whole stored points.
    if (h.pointSlots > kSlotBits || h.pointsSize < slotEntries ||
        (h.pointsSize - slotEntries) % kStoredPointSize != 0)
        return false;
    // Each size is compared with what is left after the earlier ones, so no subtraction goes below
    // zero; the lists must fit in 32 bits since the directory stores their offsets as four-byte
    // values.
    if (tables > size - kPairsHeaderSize || h.pointsSize > size - kPairsHeaderSize - tables ||
        h.listsSize != size - kPairsHeaderSize - tables - h.pointsSize ||
        h.listsSize > UINT32_MAX)
        return false;
    return h.tablesChecksum == Checksum64(data + kPairsHeaderSize, before);
}

bool PairsFile::Open(const std::filesystem::path& folder, const std::string& stem) {
    Close();
    PairsFingerprint expected;
    // (A collection without pairs files pays no fingerprint.)
    return std::filesystem::is_regular_file(folder / (stem + kPairsSuffix)) &&
           ComputePairsFingerprint(folder, stem, expected) && Open(folder, stem, expected);
}

bool PairsFile::Open(const std::filesystem::path& folder, const std::string& stem,
                     const PairsFingerprint& expected) {
    Close();
    PairsHeader header;
    // The file is mapped for reading in place; the separate reader only feeds CopyOf, which makes
    // no copies while it is closed.
    if (!m_file.Open(folder / (stem + kPairsSuffix))) return false;
    m_reader.Open(folder / (stem + kPairsSuffix));  // without it, nothing is copied
    const uint8_t* data = m_file.Data();
    // A pairs file built for another state of the index, postings or variant table has a different
    // fingerprint and is not used.
    if (!ReadPairsHeader(data, m_file.Size(), header) || !(expected == header.fingerprint)) {
        Close();
        return false;
    }
    m_pageLimit = header.pageLimit;
    m_keyCount = header.keyCount;
    m_pairCount = header.pairCount;
    m_aliasCount = header.aliasCount;
    m_apartCount = header.apartCount;
    // These pointers follow the same order as TablesBeforeDirectory, then the directory (one entry
    // per pair of either distance), the lists, the point-slot entries and the stored points.
    m_clean = data + kPairsHeaderSize;
    m_keys = m_clean + kSlotBits / 8;
    m_rowStarts = m_keys + 4 * uint64_t(m_keyCount);
    m_apartRowStarts = m_rowStarts + 4 * (uint64_t(m_keyCount) + 1);
    m_aliases = m_apartRowStarts + 4 * (uint64_t(m_keyCount) + 1);
    m_apartKeys = m_aliases + 8 * uint64_t(m_aliasCount);
    m_keyEntries = m_apartKeys + m_keyCount;
    m_rowChecksums = m_keyEntries + 4 * uint64_t(m_keyCount);
    m_directory = m_rowChecksums + 8 * uint64_t(m_keyCount);
    m_lists = m_directory + uint64_t(kPairEntrySize) * (uint64_t(m_pairCount) + m_apartCount);
    m_listsSize = header.listsSize;
    m_pointSlots = m_lists + m_listsSize;
    m_pointSlotCount = header.pointSlots;
    m_points = m_pointSlots + uint64_t(kPointSlotEntrySize) * m_pointSlotCount;
    m_pointCount = (header.pointsSize - uint64_t(kPointSlotEntrySize) * m_pointSlotCount) /
                   kStoredPointSize;
    // Three lazy tables: one bit per directory entry for lists checked, one bit per directory row
    // (a row per key and distance) for rows checked, and one use count byte per entry for
    // DecodedPages.
    for (LazyBytes* bytes : {&m_checked, &m_rowChecked, &m_listUses}) bytes->DrawFrom(m_copies);
    m_checked.Reset(size_t((uint64_t(m_pairCount) + m_apartCount + 7) / 8));
    m_rowChecked.Reset(size_t((2 * uint64_t(m_keyCount) + 7) / 8));
    m_listUses.Reset(size_t(uint64_t(m_pairCount) + m_apartCount));
    return true;
}

void PairsFile::Close() {
    m_file.Close();
    m_reader.Close();
    m_listCopies.Clear();
    m_pointsOfSlot.Clear();
    m_pointsFound.clear();
    m_pointPages.clear();
    m_rowCopies.Clear();
    m_rowRanks.Clear();
    m_rowRanksKept.clear();
    m_rankOfSlot.Clear();
    m_clean = m_keys = m_rowStarts = m_apartRowStarts = m_aliases = m_apartKeys = nullptr;
    m_keyEntries = m_rowChecksums = m_directory = m_lists = nullptr;
    m_listsSize = 0;
    m_pointSlots = m_points = m_pointSlotsSearched = nullptr;
    m_pointSlotsLooked = false;
    m_pointSlotCount = 0;
    m_pointCount = 0;
    // The lazy tables are emptied too, so the next Open starts with nothing checked.
    m_checked.Reset(0);
    m_rowChecked.Reset(0);
    m_listUses.Reset(0);
    m_decoded.clear();
    m_decodedBytes = 0;
    m_pageLimit = m_keyCount = m_pairCount = m_apartCount = m_aliasCount = 0;
}

bool PairsFile::SlotClean(int32_t slot) const {
    if (!IsOpen() || slot < 0 || uint32_t(slot) >= kSlotBits) return false;
    // Slot s is bit s % 8 of clean byte s / 8; a closed file or a slot beyond the table is never
    // clean.
    return m_clean[slot / 8] >> (slot % 8) & 1;
}

// Searches the aliases, 8-byte entries sorted by slot with the key in their second four bytes; a
// slot with no alias is its own key.
int32_t PairsFile::Key(int32_t slot) const {
    uint32_t low = 0, high = m_aliasCount;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        const int64_t s = LoadLE32(m_aliases + 8 * uint64_t(mid));
        if (s == slot) return int32_t(LoadLE32(m_aliases + 8 * uint64_t(mid) + 4));
        if (s < slot) low = mid + 1;
        else high = mid;
    }
    return slot;
}

bool PairsFile::TakesPartApart(int32_t rank) const {
    // Whether a key has pairs at distance 2; any rank outside the keys has none.
    return IsOpen() && rank >= 0 && uint32_t(rank) < m_keyCount && m_apartKeys[rank] != 0;
}

uint32_t PairsFile::KeyEntries(int32_t rank) const {
    if (!IsOpen() || rank < 0 || uint32_t(rank) >= m_keyCount) return 0;
    // How many directory entries the key has, read as a frequency by RarestFirst; 0 for any rank
    // outside the keys.
    return LoadLE32(m_keyEntries + 4 * uint64_t(rank));
}

// The rank is the key's place in the sorted key table, -1 when the file does not list the key.
int32_t PairsFile::Rank(int32_t key) const {
    uint32_t low = 0, high = m_keyCount;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        const int64_t k = LoadLE32(m_keys + 4 * uint64_t(mid));
        if (k == key) return int32_t(mid);
        if (k < key) low = mid + 1;
        else high = mid;
    }
    return -1;
}

StoredPoints PairsFile::PointsOf(int32_t slot) const {
    if (!IsOpen() || slot < 0) return {};
    // Each slot is read once per open file; an empty result is kept too, so a slot without points
    // or with points that fail their checks is not searched again.
    if (const StoredPoints* kept = m_pointsOfSlot.Find(uint32_t(slot))) return *kept;
    m_pointsFound.push_back(ReadPointsOf(slot));
    m_pointsOfSlot.Insert(uint32_t(slot), &m_pointsFound.back());
    return m_pointsFound.back();
}

const uint8_t* PairsFile::PointSlotsToSearch() const {
    // Looked up once: later calls get the same answer, including null after a failed read, which
    // then leaves every slot without points.
    if (m_pointSlotsLooked) return m_pointSlotsSearched;
    m_pointSlotsLooked = true;
    bool failed;
    const uint8_t* copy = CopyOf(m_pointSlots, uint64_t(kPointSlotEntrySize) * m_pointSlotCount,
                                 failed, uint64_t(256) << 10);
    // Without a copy (no room, no reader, or over 256 KiB) the entries are searched in the
    // mapping.
    m_pointSlotsSearched = failed ? nullptr : (copy ? copy : m_pointSlots);
    return m_pointSlotsSearched;
}

// Binary search for the slot's entry: slot at byte 0, first point at 4, count at 8, and at 12 a
// checksum of the points seeded with those first 12 bytes.
StoredPoints PairsFile::ReadPointsOf(int32_t slot) const {
    const uint8_t* slots = PointSlotsToSearch();
    if (slots == nullptr) return {};  // the file no longer reads as it did when it was opened
    uint32_t low = 0, high = m_pointSlotCount;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        const uint8_t* e = slots + uint64_t(kPointSlotEntrySize) * mid;
        const int64_t s = LoadLE32(e);
        if (s < slot) {
            low = mid + 1;
            continue;
        }
        if (s > slot) {
            high = mid;
            continue;
        }
        const uint64_t first = LoadLE32(e + 4), count = LoadLE32(e + 8);
        // The points must lie within the stored points, and a slot with an entry must have at
        // least one.
        if (first > m_pointCount || count > m_pointCount - first || count == 0) return {};
        StoredPoints points{m_points + uint64_t(kStoredPointSize) * first, uint32_t(count),
                            kStoredPointInterval};
        bool failed;
        const uint8_t* copy = CopyOf(points.bytes, uint64_t(kStoredPointSize) * count, failed);
        if (copy) points.bytes = copy;
        const uint64_t seed = Checksum64(e, 12);
        if (failed || uint32_t(Checksum64(points.bytes, size_t(kStoredPointSize) * count,
                                          seed)) != LoadLE32(e + 12))
            return {};
        // A leap searches the pages of the points, four bytes apart here instead of sixteen.
        // They are kept in the read memory while it has room: fresh heap pages would cost the
        // first search a fault each (a frequent character at 400 M characters has 3,000 points).
        uint32_t* pages =
            m_copies ? reinterpret_cast<uint32_t*>(m_copies->Take(size_t(count) * 4)) : nullptr;
        const bool onHeap = pages == nullptr;
        if (onHeap) pages = m_pointPages.emplace_back(count).data();
        for (uint32_t i = 0; i < count; ++i) {
            pages[i] = points.At(i).page;
            // The points' pages must strictly ascend, as the leaps search them; otherwise the slot
            // gets no points and any heap array made for it is given back.
            if (i > 0 && pages[i - 1] >= pages[i]) {
                if (onHeap) m_pointPages.pop_back();
                return {};
            }
        }
        points.pages = pages;
        return points;
    }
    return {};
}

// Only delta lists with at least kDecodedListsFrom pages are kept decoded; the clock ticks on each
// call and marks when a kept list was last asked for.
const std::vector<uint32_t>* PairsFile::DecodedPages(const PageList& list) const {
    if (!IsOpen() || list.kind != kPairList || list.count < kDecodedListsFrom ||
        list.entry >= m_listUses.size())
        return nullptr;
    ++m_decodeClock;
    if (auto found = m_decoded.find(list.entry); found != m_decoded.end()) {
        found->second.lastUse = m_decodeClock;
        return &found->second.pages;
    }
    // A list asked for once is read in place: a process that searches once pays no copy.
    uint8_t& uses = m_listUses.At(list.entry);
    // The use count stops at 255, so a byte never wraps back to a first use.
    if (uses < 255) ++uses;
    if (uses < 2) return nullptr;
    DecodedList decoded;
    if (!DecodePageList(list, m_pageLimit, decoded.pages)) return nullptr;
    const size_t bytes = decoded.pages.size() * sizeof(uint32_t);
    // Drops kept lists least recently asked for first, until the new one fits in
    // kDecodedListsMemory; a list alone larger than the budget is not kept.
    while (!m_decoded.empty() && m_decodedBytes + bytes > kDecodedListsMemory) {
        auto oldest = m_decoded.begin();
        for (auto it = m_decoded.begin(); it != m_decoded.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        m_decodedBytes -= oldest->second.pages.size() * sizeof(uint32_t);
        m_decoded.erase(oldest);
    }
    if (bytes > kDecodedListsMemory) return nullptr;
    decoded.lastUse = m_decodeClock;
    m_decodedBytes += bytes;
    return &m_decoded.emplace(list.entry, std::move(decoded)).first->second.pages;
}

// Looks up a kept list without counting a use or moving the clock, so that the prefetch in
// PagesByPairs changes nothing about what is kept.
const std::vector<uint32_t>* PairsFile::KeptPages(const PageList& list) const {
    if (m_decoded.empty()) return nullptr;
    const auto found = m_decoded.find(list.entry);
    return found == m_decoded.end() ? nullptr : &found->second.pages;
}

// Checks a directory row once: later asks get the copy made then, or the mapping; a row failing
// its checksum is not marked, so it is checked again on the next ask.
bool PairsFile::RowChecked(uint32_t row, uint32_t first, uint32_t end,
                           const uint8_t*& entries) const {
    const uint8_t* const inPlace = m_directory + uint64_t(kPairEntrySize) * first;
    entries = inPlace;
    uint8_t& checked = m_rowChecked.At(row / 8);
    if (checked >> (row % 8) & 1) {
        if (const uint8_t* copy = m_rowCopies.Find(row)) entries = copy;
        return true;
    }
    // The copy takes the entry after the row too, where its list's end is read.
    const uint64_t total = uint64_t(m_pairCount) + m_apartCount;
    // Rows [10, 14) of 20 entries copy 5 entries, the one after the row included, while the
    // checksum covers only the row's 4.
    const uint64_t copied = uint64_t(end) - first + (end < total ? 1 : 0);
    bool failed;
    const uint8_t* copy = CopyOf(inPlace, uint64_t(kPairEntrySize) * copied, failed);
    if (failed) return false;
    if (copy) entries = copy;
    const uint64_t sum = Checksum64(entries, size_t(kPairEntrySize) * (end - first));
    if (uint32_t(sum) != LoadLE32(m_rowChecksums + 4 * uint64_t(row))) return false;
    checked = uint8_t(checked | 1 << (row % 8));
    if (copy) m_rowCopies.Insert(row, copy);
    KeepRowRanks(row, entries, end - first);
    return true;
}

// Keeps, for a row whose second ranks strictly ascend, a bit per rank present and, per 64-bit
// word, how many ranks lie in the words before it, so that LocateAll finds an entry by counting
// bits instead of searching.
void PairsFile::KeepRowRanks(uint32_t row, const uint8_t* entries, uint32_t count) const {
    RowRanks ranks;
    int64_t previous = -1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rank = LoadLE16(entries + uint64_t(kPairEntrySize) * i);
        // A row whose ranks do not ascend within the keys is searched as it stands.
        if (int64_t(rank) <= previous || rank >= m_keyCount) return;
        previous = rank;
        ranks.bits[rank / 64] |= uint64_t(1) << (rank % 64);
    }
    uint16_t before = 0;
    for (size_t w = 0; w < kMaxPairKeys / 64; ++w) {
        ranks.before[w] = before;
        // Ranks 3, 70 and 71 set bit 3 of word 0 and bits 6 and 7 of word 1, so before[1] is 1 and
        // rank 71 is entry 1 + 1 = 2.
        before = uint16_t(before + __builtin_popcountll(ranks.bits[w]));
    }
    m_rowRanks.Insert(row, &m_rowRanksKept.emplace_back(ranks));
}

// Copies bytes of the mapping through the reader into memory from m_copies. Null with failed false
// means no copy was made (no memory, reader closed, nothing or too much asked for) and the caller
// reads in place; failed is set only when the read itself fails.
const uint8_t* PairsFile::CopyOf(const uint8_t* at, uint64_t size, bool& failed,
                                 uint64_t largest) const {
    failed = false;
    if (!m_copies || !m_reader.IsOpen() || size == 0 || size > largest) return nullptr;
    uint8_t* out = m_copies->Take(size_t(size));
    if (out == nullptr) return nullptr;
    if (!m_reader.ReadAt(uint64_t(at - m_file.Data()), out, size_t(size))) {
        failed = true;
        return nullptr;
    }
    return out;
}

PairsFile::Lookup PairsFile::Find(int32_t rankA, int32_t rankB, PageList& list,
                                  uint32_t distance) const {
    const Lookup found = Locate(rankA, rankB, list, distance);
    // A list that is found but fails Ready is reported damaged, as if its entry did not read.
    return found == Lookup::kFound && !Ready(list) ? Lookup::kDamaged : found;
}

PairsFile::Lookup PairsFile::Locate(int32_t rankA, int32_t rankB, PageList& list,
                                    uint32_t distance) const {
    PairQuery query(rankA, rankB, distance);
    LocateAll(&query, 1);
    list = query.list;
    return query.lookup;
}

// Runs in three passes: each query's row is bounds-checked and checked once, then all the binary
// searches advance together a step per round, then each landing entry is matched and turned into a
// list.
void PairsFile::LocateAll(PairQuery* queries, size_t count) const {
    // Each query's search of its directory row by second rank: the row's entries are
    // [first, first + size) about the place `at`; the searches narrow a step each per round.
    struct RowSearch {
        const uint8_t* entries;  // the row's, from entry `first` on
        uint32_t first, at, size;
    };
    std::vector<RowSearch> searches(count, RowSearch{nullptr, 0, 0, 0});
    bool searching = false;
    for (size_t q = 0; q < count; ++q) {
        PairQuery& query = queries[q];
        const int32_t rankA = query.rankA;
        const uint32_t distance = query.distance;
        // A query stays damaged when its ranks or distance are out of range, or its row's bounds
        // or checksum do not hold.
        query.lookup = Lookup::kDamaged;
        if (!IsOpen() || rankA < 0 || query.rankB < 0 || uint32_t(rankA) >= m_keyCount ||
            uint32_t(query.rankB) >= m_keyCount || distance < 1 || distance > 2)
            continue;
        // The directory's part of this distance: [first, end).
        const uint8_t* rowStarts = distance == 1 ? m_rowStarts : m_apartRowStarts;
        const uint32_t first = distance == 1 ? 0 : m_pairCount;
        const uint32_t end = distance == 1 ? m_pairCount : m_pairCount + m_apartCount;
        const uint32_t low = LoadLE32(rowStarts + 4 * uint64_t(rankA));
        const uint32_t high = LoadLE32(rowStarts + 4 * (uint64_t(rankA) + 1));
        // A row must lie within its distance's part of the directory, and its start must not pass
        // its end.
        if (low < first || low > high || high > end) continue;
        const uint8_t* entries;
        // Rows of distance 2 come after the keyCount rows of distance 1, in the checked bits and
        // the copies alike.
        const uint32_t row = distance == 1 ? uint32_t(rankA) : m_keyCount + uint32_t(rankA);
        if (!RowChecked(row, low, high, entries)) continue;
        // From here an empty row, or one whose kept ranks lack rank b, leaves the query absent: no
        // page holds that pair.
        query.lookup = Lookup::kAbsent;
        if (const RowRanks* ranks = m_rowRanks.Find(row)) {
            // The entry of rank b, when the row has one, is the row's count of ranks below b.
            const uint32_t b = uint32_t(query.rankB), w = b / 64;
            const uint64_t below = ranks->bits[w] & ((uint64_t(1) << (b % 64)) - 1);
            if (ranks->bits[w] >> (b % 64) & 1)
                searches[q] = RowSearch{
                    entries, low, ranks->before[w] + uint32_t(__builtin_popcountll(below)), 1};
            continue;
        }
        searches[q] = RowSearch{entries, low, 0, high - low};
        searching = searching || high - low > 1;
    }
    // The last entry whose second rank is at most the one looked for (rows ascend by it).
    while (searching) {
        searching = false;
        for (size_t q = 0; q < count; ++q) {
            RowSearch& r = searches[q];
            if (r.size <= 1) continue;
            const uint32_t half = r.size / 2;
            // Searches for the last entry whose second rank, read from its first two bytes, is at
            // most rank b: a row of 5 moves by 2, then 1, then 1, ending with size 1.
            const int32_t second =
                LoadLE16(r.entries + uint64_t(kPairEntrySize) * (r.at + half));
            if (second <= queries[q].rankB) r.at += half;
            r.size -= half;
            searching = searching || r.size > 1;
        }
    }
    for (size_t q = 0; q < count; ++q) {
        const RowSearch& r = searches[q];
        PairQuery& query = queries[q];
        if (r.size == 0) continue;  // a query found damaged, or an empty row
        const uint8_t* e = r.entries + uint64_t(kPairEntrySize) * r.at;
        if (LoadLE16(e) != query.rankB) continue;
        const uint32_t entry = r.first + r.at;
        // An entry holds second rank at 0, kind at 2, page count at 4, list offset at 8 and
        // checksum at 12; a list ends where the next entry's list starts, or at the end of the
        // lists for the last entry.
        const uint64_t offset = LoadLE32(e + 8);
        const uint64_t listEnd = uint64_t(entry) + 1 < uint64_t(m_pairCount) + m_apartCount
                                     ? LoadLE32(e + kPairEntrySize + 8)
                                     : m_listsSize;
        if (offset > listEnd || listEnd > m_listsSize) {
            query.lookup = Lookup::kDamaged;
            continue;
        }
        PageList& list = query.list;
        list.kind = e[2];
        list.count = LoadLE32(e + 4);
        list.bytes = m_lists + offset;
        list.size = uint32_t(listEnd - offset);
        list.entry = entry;
        list.checksum = LoadLE32(e + 12);
        // An entry listing no pages cannot stand for a pair, so it counts as damage.
        query.lookup = list.count == 0 ? Lookup::kDamaged : Lookup::kFound;
    }
}

// Every slot asked for is kept with its rank, -1 included, so a slot's rank is searched at most
// once per open file.
void PairsFile::RanksOf(const int32_t* slots, size_t count, int32_t* ranks) const {
    // A slot asked for before has its rank kept: one read instead of two searches.
    std::vector<size_t> unknown;
    for (size_t i = 0; i < count; ++i) {
        ranks[i] = -1;
        if (slots[i] < 0) continue;
        if (const int32_t* kept = m_rankOfSlot.Find(uint32_t(slots[i])))
            ranks[i] = *kept;
        else
            unknown.push_back(i);
    }
    if (unknown.empty() || m_keyCount == 0) return;
    // Keys first (the aliases, by slot), then ranks (the keys): each a search for the last entry
    // at most the value looked for, all of them a step per round.
    const size_t n = unknown.size();
    std::vector<uint32_t> at(n);
    std::vector<int32_t> keys(n);
    for (size_t u = 0; u < n; ++u) keys[u] = slots[unknown[u]];
    // Every query searches the same table size, so all of them halve together; the result is the
    // last entry at most the value, or entry 0 when none is, which is why equality is tested
    // after.
    const auto search = [&](const uint8_t* table, uint32_t stride, uint32_t size,
                            const std::vector<int32_t>& values) {
        std::fill(at.begin(), at.end(), 0);
        for (; size > 1; size -= size / 2) {
            const uint32_t half = size / 2;
            for (size_t u = 0; u < n; ++u)
                if (int64_t(LoadLE32(table + uint64_t(stride) * (at[u] + half))) <= values[u])
                    at[u] += half;
        }
    };
    if (m_aliasCount > 0) {
        // of keeps the slots while keys takes the aliased keys of those that have one.
        const std::vector<int32_t> of(keys);
        search(m_aliases, 8, m_aliasCount, of);
        for (size_t u = 0; u < n; ++u)
            if (int64_t(LoadLE32(m_aliases + 8 * uint64_t(at[u]))) == of[u])
                keys[u] = int32_t(LoadLE32(m_aliases + 8 * uint64_t(at[u]) + 4));
    }
    search(m_keys, 4, m_keyCount, keys);
    for (size_t u = 0; u < n; ++u) {
        const size_t i = unknown[u];
        if (int64_t(LoadLE32(m_keys + 4 * uint64_t(at[u]))) == keys[u]) ranks[i] = int32_t(at[u]);
        m_rankOfSlot.Insert(uint32_t(slots[i]), ranks[i]);
    }
}

// Gives the checked copy when Ready has made one, else the list's bytes in the mapping; it checks
// nothing, as it only feeds prefetches.
const uint8_t* PairsFile::BytesAhead(const PageList& list) const {
    if (list.entry >= uint64_t(m_pairCount) + m_apartCount ||
        !(m_checked.Get(list.entry / 8) >> (list.entry % 8) & 1))
        return list.bytes;
    const uint8_t* copy = m_listCopies.Find(list.entry);
    return copy ? copy : list.bytes;
}

// The first time a list is asked for, it is copied when possible and its checksum (low 32 bits)
// and, for a bitmap, its pages checked; only a list passing both is marked, so a failing one is
// checked again on the next ask.
bool PairsFile::Ready(PageList& list) const {
    if (!IsOpen() || list.entry >= uint64_t(m_pairCount) + m_apartCount) return false;
    // A list's checksum, and a bitmap's pages, are checked the first time a search asks for it
    // (the mapping is read-only, so it stays as checked): a bitmap is then read in place.
    uint8_t& checked = m_checked.At(list.entry / 8);
    if (!(checked >> (list.entry % 8) & 1)) {
        bool failed;
        const uint8_t* copy = CopyOf(list.bytes, list.size, failed);
        if (failed) return false;
        if (copy) list.bytes = copy;
        if (uint32_t(Checksum64(list.bytes, list.size)) != list.checksum ||
            (list.kind == kPairBitmap && !BitmapListSound(list, m_pageLimit)))
            return false;
        checked = uint8_t(checked | 1 << (list.entry % 8));
        if (copy) m_listCopies.Insert(list.entry, copy);
    } else if (const uint8_t* copy = m_listCopies.Find(list.entry)) {
        list.bytes = copy;
    }
    return true;
}

}  // namespace kolva
