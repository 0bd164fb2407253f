// The event table both ends enforce: who may send which code with what
// content, and how the turn events move the roles of a match.

#include <gtest/gtest.h>

#include "protocol/match_rules.h"

namespace bs::protocol {
namespace {

// MatchRoles takes the owner's number first and the joiner's second. That order decides who shoots
// at the break, so swapping the arguments would turn the expected WrongSeat results around.
constexpr int kOwner = 1, kJoiner = 2;

// Every element is the same point, (0.5, 0.5, 0.5), so a case built with this varies only the
// count: 48 vectors pass for code 5 and 47 do not.
std::vector<glm::vec3> vectors(int n) { return std::vector<glm::vec3>(n, glm::vec3(0.5f)); }

struct RuleCase {
    const char* name;
    int sender;
    std::uint8_t code;
    EventContent content;
    EventFault fault;
};

class EventTableTest : public ::testing::TestWithParam<RuleCase> {};

// At the start of a match the owner is the shooter and the joiner observes.
TEST_P(EventTableTest, AtTheBreak) {
    // The roles are built anew for each row and only checked, not applied, so no row depends on
    // the one before. On a failure the text after << names the expected fault, not the one that
    // came back.
    const auto& c = GetParam();
    MatchRoles roles(kOwner, kJoiner);
    EXPECT_EQ(roles.check(c.sender, c.code, c.content), c.fault) << toString(c.fault);
}

// Rows with a fault mostly stay close to a legal event, so that one property decides. PocketFive
// and PocketSix pin the upper bound of code 22: 5 passes, 6 is WrongContent. ObserverSaysYouLost
// also fixes an order of checks: no shot has been played, yet the answer is WrongSeat and not
// NoShotYet, so the seat is judged first. The row names become the test names, which gtest wants
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventTableTest,
    ::testing::Values(
        RuleCase{"ShooterStrikes", kOwner, 0, EventContent(vectors(2)), EventFault::None},
        RuleCase{"ObserverStrikes", kJoiner, 0, EventContent(vectors(2)), EventFault::WrongSeat},
        RuleCase{"FullSnapshot", kOwner, 5, EventContent(vectors(48)), EventFault::None},
        RuleCase{"SnapshotShortOfABall", kOwner, 5, EventContent(vectors(47)), EventFault::WrongContent},
        RuleCase{"FinalSnapshotShort", kOwner, 6, EventContent(vectors(45)), EventFault::WrongContent},
        RuleCase{"SnapshotFromObserver", kJoiner, 5, EventContent(vectors(48)), EventFault::WrongSeat},
        RuleCase{"CueRotationAsVector", kOwner, 7, EventContent(glm::vec3(1.0f)), EventFault::WrongContent},
        RuleCase{"TurnWithoutCuePosition", kOwner, 9, EventContent(), EventFault::WrongContent},
        RuleCase{"ObserverPassesTheTurn", kJoiner, 9, EventContent(glm::vec3(0.0f)), EventFault::WrongSeat},
        RuleCase{"ObserverAtRest", kJoiner, 10, EventContent(), EventFault::None},
        RuleCase{"ShooterClaimsReplayAtRest", kOwner, 10, EventContent(), EventFault::WrongSeat},
        RuleCase{"ObserverFoul", kJoiner, 13, EventContent("Invalid Strike"), EventFault::WrongSeat},
        RuleCase{"ObserverSaysYouLost", kJoiner, 19, EventContent(), EventFault::WrongSeat},
        RuleCase{"ShooterSaysYouLostBeforeAnyShot", kOwner, 19, EventContent(), EventFault::NoShotYet},
        RuleCase{"ShooterSaysYouWonBeforeAnyShot", kOwner, 20, EventContent(), EventFault::NoShotYet},
        RuleCase{"GroupsAsInteger", kOwner, 21, EventContent(1), EventFault::WrongContent},
        RuleCase{"PocketSix", kOwner, 22, EventContent(6), EventFault::WrongContent},
        RuleCase{"PocketFive", kOwner, 22, EventContent(5), EventFault::None},
        RuleCase{"PauseFromEither", kJoiner, 151, EventContent(1), EventFault::None},
        RuleCase{"ChatFromEither", kJoiner, 193, EventContent("Nice shot"), EventFault::None},
        RuleCase{"ChatAsInteger", kJoiner, 193, EventContent(1), EventFault::WrongContent},
        RuleCase{"RackFromJoiner", kJoiner, 198, EventContent(vectors(15)), EventFault::WrongSeat},
        RuleCase{"RackOfFourteen", kOwner, 198, EventContent(vectors(14)), EventFault::WrongContent},
        RuleCase{"EmptyRack", kOwner, 198, EventContent(), EventFault::None},
        RuleCase{"ReadyWithCue", kJoiner, 199, EventContent("3-2"), EventFault::None},
        RuleCase{"ReadyWithoutDash", kJoiner, 199, EventContent("32"), EventFault::WrongContent},
        RuleCase{"ReadyWithSign", kJoiner, 199, EventContent("-3-2"), EventFault::WrongContent},
        RuleCase{"UnusedCodeThree", kOwner, 3, EventContent(), EventFault::UnknownCode},
        RuleCase{"CodeOutsideTheTable", kOwner, 100, EventContent(1), EventFault::UnknownCode}),
    [](const ::testing::TestParamInfo<RuleCase>& i) { return std::string(i.param.name); });

// Plays one shot through the roles: strike, snapshots, the observer's rest.
void playShot(MatchRoles& roles) {
    // The list is built once, before the first pass of the loop, so the senders are the shooter
    // and observer as they stood when the shot began. The codes are plain ints in the tuples,
    // hence the casts below.
    for (auto [sender, code, content] :
         {std::tuple{roles.shooter(), 0, EventContent(vectors(2))},
          std::tuple{roles.shooter(), 5, EventContent(vectors(48))},
          std::tuple{roles.observer(), 10, EventContent()}}) {
        // check only judges an event and apply moves the state, so both are called for each step,
        // in that order. A failed ASSERT leaves this helper but not the test that called it, which
        // runs on with the shot half played.
        ASSERT_EQ(roles.check(sender, static_cast<std::uint8_t>(code), content), EventFault::None);
        roles.apply(sender, static_cast<std::uint8_t>(code));
    }
}

// Code 12 leaves the roles alone and code 9 swaps them. Traced: the owner (1) shoots, sends 12 and
// is still the shooter; he shoots again, sends 9, and the joiner (2) becomes the shooter.
TEST(MatchRoles, TheTurnPassesOnlyByTheShootersNine) {
    MatchRoles roles(kOwner, kJoiner);
    playShot(roles);
    roles.apply(kOwner, 12);  // kept the turn
    EXPECT_EQ(roles.shooter(), kOwner);
    playShot(roles);
    roles.apply(kOwner, 9);
    EXPECT_EQ(roles.shooter(), kJoiner);
    EXPECT_EQ(roles.observer(), kOwner);
    // Both calls carry the same code and content, so only the sender can make the difference: the
    // owner, legal a moment ago, now has the wrong seat.
    EXPECT_EQ(roles.check(kOwner, 8, EventContent(glm::vec3(0.0f))), EventFault::WrongSeat);
    EXPECT_EQ(roles.check(kJoiner, 8, EventContent(glm::vec3(0.0f))), EventFault::None);
    // The turn clock running out hands it back without a shot.
    roles.apply(kJoiner, 9);
    EXPECT_EQ(roles.shooter(), kOwner);
}

// Two events have to come together before code 19 is accepted: the shooter's 0 and the observer's
// 10. The test looks after each of them, so a rule that was content with the strike alone would
// fail here.
TEST(MatchRoles, AResultNeedsAShotSeenAtRestOnBothTables) {
    MatchRoles roles(kOwner, kJoiner);
    roles.apply(kOwner, 0);
    EXPECT_EQ(roles.check(kOwner, 19, EventContent()), EventFault::NoShotYet)
        << "struck, but the observer's replay has not come to rest";
    roles.apply(kJoiner, 10);
    EXPECT_EQ(roles.check(kOwner, 19, EventContent()), EventFault::None);
    // A new turn starts without a shot again.
    roles.apply(kOwner, 9);
    // The 9 has made the joiner the shooter, so his seat is right for code 20 and the missing shot
    // is the only thing left to refuse.
    EXPECT_EQ(roles.check(kJoiner, 20, EventContent()), EventFault::NoShotYet);
}

TEST(MatchRoles, NoShooterBeforeTheMatchStarts) {
    MatchRoles roles;
    // The same strike from the same sender passes at the break. Here no shooter is set, so it is
    // refused by seat, while code 141 is accepted without one.
    EXPECT_EQ(roles.check(kOwner, 0, EventContent(vectors(2))), EventFault::WrongSeat);
    EXPECT_EQ(roles.check(kOwner, 141, EventContent(1)), EventFault::None);
}

}  // namespace
}  // namespace bs::protocol
