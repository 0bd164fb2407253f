// The challenge messages as they go over the chat service, and what a
// received text turns into (or that it is left alone).

#include <gtest/gtest.h>

#include "online/invitation_message.h"

namespace bs::online {
namespace {

TEST(InvitationMessage, WireTextsOfAChallenge) {
    // Ann (id C) challenges the friend F for 500 coins at table 3.
    const std::string room = challengeRoomName("F", "C");
    EXPECT_EQ(room, "FC");
    struct Case {
        InvitationMessage message;
        const char* text;
    } cases[] = {
        {{InvitationKind::Challenge, room, "Ann", 500, 3}, "INVITE_SEND;FC;Ann;500;3"},
        {{InvitationKind::Accept, room, "Fay"}, "INVITE_ACCEPT;FC;Fay"},
        {{InvitationKind::Refuse, room, "Fay"}, "INVITE_REJECT;FC;Fay"},
        {{InvitationKind::Go, room, "Ann"}, "INVITE_START;FC;Ann"},
        {{InvitationKind::Withdraw, room, "Ann"}, "INVITE_STOP;FC;Ann"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(invitationText(c.message), c.text);
        auto back = parseInvitation(c.text);
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(back->kind, c.message.kind) << c.text;
        EXPECT_EQ(back->roomName, "FC");
        EXPECT_EQ(back->name, c.message.name);
        EXPECT_EQ(back->stake, c.message.stake);
        EXPECT_EQ(back->tableNumber, c.message.tableNumber);
    }
}

TEST(InvitationMessage, MalformedAndForeignTextsAreLeftAlone) {
    const char* texts[] = {
        "INVITE_SEND;FC;Ann;500",      // no table
        "INVITE_SEND;FC;Ann",          // no stake
        "INVITE_SEND;FC;Ann;lots;3",   // stake not a number
        "INVITE_SEND;FC;Ann;500;3rd",  // table not a number
        "INVITE_SEND;FC;Ann;;3",       // empty stake
        "INVITE_SEND;FC;Ann;99999999999;3",  // no 32-bit number
        "INVITE_ACCEPT;FC",            // no name
        "INVITE_REJECT",
        "INVITE_STOP;FC",
        "hello there",
        "",
        "So Long, and Thanks for All the Fish!",
    };
    for (const char* t : texts) EXPECT_FALSE(parseInvitation(t)) << t;
}

TEST(InvitationMessage, KindsAreFoundInOrderAndNamesAreNotEscaped) {
    // A name holding ";" shifts the fields: the stake field is then not a number.
    EXPECT_FALSE(parseInvitation("INVITE_SEND;FC;A;nn;500;3"));
    // A text naming two kinds is read as the first in the fixed order.
    auto both = parseInvitation("INVITE_STOP;FC;INVITE_ACCEPT");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->kind, InvitationKind::Accept);
    // Extra fields after the last one read are ignored.
    auto extra = parseInvitation("INVITE_ACCEPT;FC;Fay;more");
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->name, "Fay");
}

}  // namespace
}  // namespace bs::online
