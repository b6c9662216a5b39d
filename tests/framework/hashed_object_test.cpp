#include "unitTovuHashedObject.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

using namespace std::string_literals;

namespace {

std::u16string Found(const TTovuHashedString& Table, std::u16string_view Key) {
    std::u16string Value = u"<untouched>";
    EXPECT_TRUE(Table.Find(Key, Value)) << "key not found";
    return Value;
}

bool Has(const TTovuHashedString& Table, std::u16string_view Key) {
    std::u16string Value;
    return Table.Find(Key, Value);
}

} // namespace

TEST(HashedObject, HashTextValues) {
    struct TCase {
        std::u16string Text;
        uint32_t Hash;
    };
    const TCase Cases[] = {
        {u"", 0u},
        {u"a", 97u},
        {u"abc", 108966u},
        {u"abcdefgh", 3942012324u},
        // Outside the basic plane: both surrogate code units count.
        {u"\U0001F600", 0xD83Du * 33u + 0xDE00u},
        {u"a\0b"s, (97u * 33u + 0u) * 33u + 98u},
    };
    for (const TCase& Case : Cases) {
        EXPECT_EQ(TTovuHashedBase::HashText(Case.Text), Case.Hash);
    }
}

TEST(HashedObject, AddingAnExistingKeyReplacesItsText) {
    // Hashes: "m" 109, "z" 122, "key" far above both.
    TTovuHashedString Table(4, 4);
    EXPECT_EQ(Table.Add(u"m", u"middle"), 0);
    EXPECT_EQ(Table.Add(u"key", u"first"), 1);
    EXPECT_EQ(Table.Add(u"z", u"last"), 1);
    EXPECT_EQ(Table.Add(u"key", u"second"), 2);
    EXPECT_EQ(Table.Count(), 3);
    EXPECT_EQ(Found(Table, u"key"), u"second");
    EXPECT_EQ(Found(Table, u"m"), u"middle");
    EXPECT_EQ(Found(Table, u"z"), u"last");
}

TEST(HashedObject, KeysWithEqualHashesShareOneEntry) {
    // "aB" and "b!" both hash to 3267.
    ASSERT_EQ(TTovuHashedBase::HashText(u"aB"), TTovuHashedBase::HashText(u"b!"));
    TTovuHashedString Table(4, 4);
    Table.Add(u"aB", u"first");
    EXPECT_EQ(Found(Table, u"b!"), u"first");
    Table.Add(u"b!", u"second");
    EXPECT_EQ(Table.Count(), 1);
    EXPECT_EQ(Found(Table, u"aB"), u"second");
    EXPECT_EQ(Found(Table, u"b!"), u"second");
}

TEST(HashedObject, MissLeavesTheVariableUntouched) {
    TTovuHashedString Table(4, 4);
    Table.Add(u"present", u"x");
    std::u16string Value = u"before";
    EXPECT_FALSE(Table.Find(u"absent", Value));
    EXPECT_EQ(Value, u"before");
}

TEST(HashedObject, EmptyTextIsAnEntry) {
    TTovuHashedString Table(4, 4);
    Table.Add(u"empty", u"");
    EXPECT_EQ(Table.Count(), 1);
    EXPECT_EQ(Found(Table, u"empty"), u"");
    // Replacing a text by the empty one frees the old copy.
    Table.Add(u"k", u"text");
    Table.Add(u"k", u"");
    EXPECT_EQ(Found(Table, u"k"), u"");
}

TEST(HashedObject, TextIsFetchedUpToItsFirstNul) {
    TTovuHashedString Table(4, 4);
    Table.Add(u"k", u"ab\0cd"s);
    EXPECT_EQ(Found(Table, u"k"), u"ab");
}

TEST(HashedObject, BulkModeMissesEveryKeyUntilTheLastEndUpdate) {
    TTovuHashedString Table(4, 4);
    Table.Add(u"before", u"b");
    Table.BeginUpdate();
    EXPECT_FALSE(Has(Table, u"before"));
    // Appends: each addition goes to the end, even an existing key.
    EXPECT_EQ(Table.Add(u"before", u"again"), 1);
    EXPECT_EQ(Table.Add(u"zz", u"z"), 2);
    Table.BeginUpdate();
    Table.EndUpdate();
    EXPECT_FALSE(Has(Table, u"zz"));
    Table.EndUpdate();
    EXPECT_EQ(Table.Count(), 3);
    EXPECT_EQ(Found(Table, u"zz"), u"z");
    const std::u16string Before = Found(Table, u"before");
    EXPECT_TRUE(Before == u"b" || Before == u"again") << "got another text";
}

TEST(HashedObject, DuplicatesAddedInBulkRemainAfterTheSort) {
    TTovuHashedString Table(4, 4);
    Table.BeginUpdate();
    Table.Add(u"same", u"one");
    Table.Add(u"same", u"two");
    Table.EndUpdate();
    EXPECT_EQ(Table.Count(), 2);
    const std::u16string Value = Found(Table, u"same");
    EXPECT_TRUE(Value == u"one" || Value == u"two") << "got another text";
}

TEST(HashedObject, BulkLoadSortsByUnsignedHash) {
    std::mt19937 Random(5);
    std::uniform_int_distribution<int> Letter(u' ', 0xFFFF);
    std::map<std::u16string, std::u16string> Expected;
    TTovuHashedString Table(16, 16);
    Table.BeginUpdate();
    for (int I = 0; I < 2000; ++I) {
        std::u16string Key;
        for (int L = 0; L < 6; ++L) {
            Key += static_cast<char16_t>(Letter(Random));
        }
        const std::u16string Value = u"v" + Key;
        if (Expected.emplace(Key, Value).second) {
            Table.Add(Key, Value);
        }
    }
    Table.EndUpdate();
    ASSERT_EQ(Table.Count(), static_cast<int32_t>(Expected.size()));
    for (const auto& [Key, Value] : Expected) {
        ASSERT_EQ(Found(Table, Key), Value);
    }
}

TEST(HashedObject, OrderedInsertionKeepsEveryKeyFindable) {
    std::map<std::u16string, std::u16string> Expected;
    TTovuHashedString Table(1, 1);
    for (int I = 0; I < 300; ++I) {
        const std::u16string Key(1 + I % 7, static_cast<char16_t>(0xFFFF - I * 97));
        Expected[Key] = u"v" + Key;
        Table.Add(Key, Expected[Key]);
    }
    ASSERT_EQ(Table.Count(), static_cast<int32_t>(Expected.size()));
    for (const auto& [Key, Value] : Expected) {
        ASSERT_EQ(Found(Table, Key), Value);
    }
}

TEST(HashedObject, GrowsByTheGrowthStepAndClearShrinks) {
    TTovuHashedString Table(128, 128);
    EXPECT_EQ(Table.Capacity(), 128);
    for (int I = 0; I < 127; ++I) {
        Table.Add(u"key" + std::u16string(1, static_cast<char16_t>(u'A' + I)), u"x");
    }
    EXPECT_EQ(Table.Capacity(), 128);
    Table.Add(u"the 128th", u"x");
    EXPECT_EQ(Table.Count(), 128);
    EXPECT_EQ(Table.Capacity(), 256);
    Table.Clear();
    EXPECT_EQ(Table.Count(), 0);
    EXPECT_EQ(Table.Capacity(), 128);
    EXPECT_FALSE(Has(Table, u"the 128th"));

    TTovuHashedString Small(4, 3);
    const int Expected[] = {4, 4, 4, 4, 7, 7, 7};
    for (int I = 0; I < 7; ++I) {
        EXPECT_EQ(Small.Capacity(), Expected[I]) << "before addition " << I;
        Small.Add(std::u16string(1, static_cast<char16_t>(u'a' + I)), u"x");
    }
    EXPECT_EQ(Small.Capacity(), 10);
}

TEST(HashedObject, EndUpdateOnTinyTablesLeavesThemUsable) {
    TTovuHashedString Empty(2, 2);
    Empty.BeginUpdate();
    Empty.EndUpdate();
    EXPECT_EQ(Empty.Count(), 0);
    Empty.Add(u"a", u"1");
    EXPECT_EQ(Found(Empty, u"a"), u"1");

    TTovuHashedString One(2, 2);
    One.Add(u"a", u"1");
    One.BeginUpdate();
    One.EndUpdate();
    EXPECT_EQ(Found(One, u"a"), u"1");
    One.Add(u"b", u"2");
    EXPECT_EQ(Found(One, u"b"), u"2");
}

TEST(HashedObject, RefusesZeroCapacityOrGrowth) {
    EXPECT_THROW(TTovuHashedString(0, 1), std::invalid_argument);
    EXPECT_THROW(TTovuHashedString(1, 0), std::invalid_argument);
}
