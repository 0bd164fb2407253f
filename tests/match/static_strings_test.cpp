// The chat catalogue's shape, which the shop and the chat lists rely on.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "config/static_strings.h"

namespace bs {
namespace {

// Guards the hand-written tables in StaticStrings. Names, prices and message lists are separate
// arrays joined only by the pack index, so their sizes must agree; the other tests check price
// order, duplicate messages and the form of the service identifiers.
TEST(StaticStringsChat, PacksAreRaggedAndParallel) {
    ASSERT_EQ(StaticStrings::chatNames.size(), StaticStrings::chatPrices.size());
    ASSERT_EQ(StaticStrings::chatNames.size(), StaticStrings::chatMessagesExtended.size());
    for (std::size_t pack = 0; pack < StaticStrings::chatMessagesExtended.size(); ++pack) {
        const std::size_t expected = pack == 0 ? 4u : 6u;
        EXPECT_EQ(StaticStrings::chatMessagesExtended[pack].size(), expected) << "pack " << pack;
        for (const std::string& m : StaticStrings::chatMessagesExtended[pack]) {
            EXPECT_FALSE(m.empty()) << "pack " << pack;
        }
    }
}

TEST(StaticStringsChat, PricesRiseWithThePackAndQuickMessagesAreDistinct) {
    for (std::size_t pack = 1; pack < StaticStrings::chatPrices.size(); ++pack) {
        EXPECT_GT(StaticStrings::chatPrices[pack], StaticStrings::chatPrices[pack - 1]);
    }
    // A set drops duplicates, so a repeated quick message makes it smaller than the list.
    const std::set<std::string> distinct(StaticStrings::chatMessages.begin(),
                                         StaticStrings::chatMessages.end());
    EXPECT_EQ(distinct.size(), StaticStrings::chatMessages.size());
}

TEST(StaticStringsServices, IdentifiersHaveTheirServiceFormats) {
    EXPECT_EQ(StaticStrings::backendTitleId.size(), 5u);
    for (const std::string* guid : {&StaticStrings::roomServiceAppId, &StaticStrings::chatServiceAppId}) {
        // Fatal, since the loop reads up to index 23. The length is 32 digits in groups of 8, 4,
        // 4, 4 and 12, plus four hyphens.
        ASSERT_EQ(guid->size(), 36u);
        for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ((*guid)[i], '-');
    }
}

}  // namespace
}  // namespace bs
