// The hashed text table behind the language files: lookups, replaced keys,
// bulk loading, growth and the sizes it refuses.
#include "unitTovuHashedObject.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

using namespace std::string_literals;

namespace {

// Returns the text stored for Key. On a miss the test fails but runs on with the marker text, so
// the caller's comparison fails too. EXPECT is needed here, as ASSERT cannot return from a
// function with a result.
std::u16string Found(const TTovuHashedString& Table, std::u16string_view Key) {
    std::u16string value = u"<untouched>";
    EXPECT_TRUE(Table.Find(Key, value)) << "key not found";
    return value;
}

bool Has(const TTovuHashedString& Table, std::u16string_view Key) {
    std::u16string value;
    return Table.Find(Key, value);
}

} // namespace

TEST(HashedObject, HashTextValues) {
    struct TCase {
        std::u16string Text;
        uint32_t Hash;
    };
    // The hash starts at 0 and takes each code unit as hash * 33 + unit in 32 bits: "abc" gives
    // (97 * 33 + 98) * 33 + 99 = 108966. "abcdefgh" passes 2^32 at "g" and again at "h", and wraps
    // to 3942012324.
    const TCase cases[] = {
        {u"", 0u},
        {u"a", 97u},
        {u"abc", 108966u},
        {u"abcdefgh", 3942012324u},
        // Outside the basic plane: both surrogate code units count.
        {u"\U0001F600", 0xD83Du * 33u + 0xDE00u},
        {u"a\0b"s, (97u * 33u + 0u) * 33u + 98u},
    };
    for (const TCase& testCase : cases) {
        EXPECT_EQ(TTovuHashedBase::HashText(testCase.Text), testCase.Hash);
    }
}

TEST(HashedObject, AddingAnExistingKeyReplacesItsText) {
    // Hashes: "m" 109, "z" 122, "key" far above both.
    TTovuHashedString table(4, 4);
    // Outside bulk mode Add returns the entry's position in hash order: "z" goes in at 1 and moves
    // "key" to 2, where the second "key" replaces its text.
    EXPECT_EQ(table.Add(u"m", u"middle"), 0);
    EXPECT_EQ(table.Add(u"key", u"first"), 1);
    EXPECT_EQ(table.Add(u"z", u"last"), 1);
    EXPECT_EQ(table.Add(u"key", u"second"), 2);
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(Found(table, u"key"), u"second");
    EXPECT_EQ(Found(table, u"m"), u"middle");
    EXPECT_EQ(Found(table, u"z"), u"last");
}

TEST(HashedObject, KeysWithEqualHashesShareOneEntry) {
    // "aB" and "b!" both hash to 3267.
    ASSERT_EQ(TTovuHashedBase::HashText(u"aB"), TTovuHashedBase::HashText(u"b!"));
    TTovuHashedString table(4, 4);
    // An entry is known by its hash alone, so a key never added finds this text, and adding that
    // key replaces it.
    table.Add(u"aB", u"first");
    EXPECT_EQ(Found(table, u"b!"), u"first");
    table.Add(u"b!", u"second");
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(Found(table, u"aB"), u"second");
    EXPECT_EQ(Found(table, u"b!"), u"second");
}

TEST(HashedObject, MissLeavesTheVariableUntouched) {
    TTovuHashedString table(4, 4);
    table.Add(u"present", u"x");
    // The preset value must survive a miss, so a caller may put a default here before calling
    // Find.
    std::u16string value = u"before";
    EXPECT_FALSE(table.Find(u"absent", value));
    EXPECT_EQ(value, u"before");
}

TEST(HashedObject, EmptyTextIsAnEntry) {
    TTovuHashedString table(4, 4);
    table.Add(u"empty", u"");
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(Found(table, u"empty"), u"");
    // Replacing a text by the empty one frees the old copy.
    table.Add(u"k", u"text");
    table.Add(u"k", u"");
    EXPECT_EQ(Found(table, u"k"), u"");
}

TEST(HashedObject, TextIsFetchedUpToItsFirstNul) {
    TTovuHashedString table(4, 4);
    // The suffix s keeps the NUL and the letters behind it in the argument; a plain literal would
    // end at the NUL before the table saw it.
    table.Add(u"k", u"ab\0cd"s);
    EXPECT_EQ(Found(table, u"k"), u"ab");
}

TEST(HashedObject, BulkModeMissesEveryKeyUntilTheLastEndUpdate) {
    TTovuHashedString table(4, 4);
    table.Add(u"before", u"b");
    table.BeginUpdate();
    EXPECT_FALSE(Has(table, u"before"));
    // Appends: each addition goes to the end, even an existing key.
    EXPECT_EQ(table.Add(u"before", u"again"), 1);
    EXPECT_EQ(table.Add(u"zz", u"z"), 2);
    // Updates nest: this inner pair must not end bulk mode, which lasts until the EndUpdate that
    // matches the first BeginUpdate.
    table.BeginUpdate();
    table.EndUpdate();
    EXPECT_FALSE(Has(table, u"zz"));
    table.EndUpdate();
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(Found(table, u"zz"), u"z");
    // Two entries now carry this key, and either may be found, so no caller may rely on which one
    // wins.
    const std::u16string before = Found(table, u"before");
    EXPECT_TRUE(before == u"b" || before == u"again") << "got another text";
}

TEST(HashedObject, DuplicatesAddedInBulkRemainAfterTheSort) {
    TTovuHashedString table(4, 4);
    table.BeginUpdate();
    table.Add(u"same", u"one");
    table.Add(u"same", u"two");
    table.EndUpdate();
    EXPECT_EQ(table.Count(), 2);
    const std::u16string value = Found(table, u"same");
    EXPECT_TRUE(value == u"one" || value == u"two") << "got another text";
}

TEST(HashedObject, BulkLoadSortsByUnsignedHash) {
    std::mt19937 random(5);
    // Six such code units overflow 32 bits, which spreads the hashes over both sides of 2^31. If
    // sort and search did not both compare unsigned, keys would go missing.
    std::uniform_int_distribution<int> letter(u' ', 0xFFFF);
    std::map<std::u16string, std::u16string> expected;
    TTovuHashedString table(16, 16);
    table.BeginUpdate();
    for (int i = 0; i < 2000; ++i) {
        std::u16string key;
        for (int l = 0; l < 6; ++l) {
            key += static_cast<char16_t>(letter(random));
        }
        const std::u16string value = u"v" + key;
        // Bulk mode would append a repeated key again, and the count would then exceed the map's
        // size.
        if (expected.emplace(key, value).second) {
            table.Add(key, value);
        }
    }
    table.EndUpdate();
    ASSERT_EQ(table.Count(), static_cast<int32_t>(expected.size()));
    for (const auto& [Key, Value] : expected) {
        ASSERT_EQ(Found(table, Key), Value);
    }
}

TEST(HashedObject, OrderedInsertionKeepsEveryKeyFindable) {
    std::map<std::u16string, std::u16string> expected;
    // With capacity and step 1 each addition fills the table and makes it grow, while entries are
    // being put in hash order.
    TTovuHashedString table(1, 1);
    for (int i = 0; i < 300; ++i) {
        const std::u16string key(1 + i % 7, static_cast<char16_t>(0xFFFF - i * 97));
        expected[key] = u"v" + key;
        table.Add(key, expected[key]);
    }
    ASSERT_EQ(table.Count(), static_cast<int32_t>(expected.size()));
    for (const auto& [Key, Value] : expected) {
        ASSERT_EQ(Found(table, Key), Value);
    }
}

TEST(HashedObject, GrowsByTheGrowthStepAndClearShrinks) {
    TTovuHashedString table(128, 128);
    EXPECT_EQ(table.Capacity(), 128);
    for (int i = 0; i < 127; ++i) {
        table.Add(u"key" + std::u16string(1, static_cast<char16_t>(u'A' + i)), u"x");
    }
    EXPECT_EQ(table.Capacity(), 128);
    // The addition that fills the last free place already grows the table, here from 128 to 128 +
    // 128.
    table.Add(u"the 128th", u"x");
    EXPECT_EQ(table.Count(), 128);
    EXPECT_EQ(table.Capacity(), 256);
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Capacity(), 128);
    EXPECT_FALSE(Has(table, u"the 128th"));

    TTovuHashedString small(4, 3);
    // The fourth addition fills all 4 places and raises the capacity to 4 + 3 = 7; the seventh
    // raises it to 10.
    const int expected[] = {4, 4, 4, 4, 7, 7, 7};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(small.Capacity(), expected[i]) << "before addition " << i;
        small.Add(std::u16string(1, static_cast<char16_t>(u'a' + i)), u"x");
    }
    EXPECT_EQ(small.Capacity(), 10);
}

// With no entry or one there is nothing to sort, yet EndUpdate must still leave bulk mode, or the
// lookups would miss.
TEST(HashedObject, EndUpdateOnTinyTablesLeavesThemUsable) {
    TTovuHashedString empty(2, 2);
    empty.BeginUpdate();
    empty.EndUpdate();
    EXPECT_EQ(empty.Count(), 0);
    empty.Add(u"a", u"1");
    EXPECT_EQ(Found(empty, u"a"), u"1");

    TTovuHashedString one(2, 2);
    one.Add(u"a", u"1");
    one.BeginUpdate();
    one.EndUpdate();
    EXPECT_EQ(Found(one, u"a"), u"1");
    one.Add(u"b", u"2");
    EXPECT_EQ(Found(one, u"b"), u"2");
}

TEST(HashedObject, RefusesZeroCapacityOrGrowth) {
    EXPECT_THROW(TTovuHashedString(0, 1), std::invalid_argument);
    EXPECT_THROW(TTovuHashedString(1, 0), std::invalid_argument);
}
