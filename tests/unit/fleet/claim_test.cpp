// SPDX-License-Identifier: GPL-2.0-only
#include "fleet/claim.h"

#include <gtest/gtest.h>

#include "fleet/delivery.h"
#include "fleet/names.h"
#include "fleet/rate.h"
#include "fleet/servers.h"

namespace fleet {
namespace {

using std::chrono::milliseconds;

const SClaim kOwn{"a", "a-1", "7", EClaimState::kHeld};

SClaim Claim(const char* boot, const char* token, EClaimState state = EClaimState::kHeld) {
  return {"x", boot, token, state};
}

TEST(Claim, IsWrittenAndRead) {
  const SClaim read = ParseClaim(JsonOf(Claim("b-2", "9", EClaimState::kEnded)).dump());
  EXPECT_EQ(read.boot, "b-2");
  EXPECT_EQ(read.token, "9");
  EXPECT_EQ(read.state, EClaimState::kEnded);
  EXPECT_THROW(ParseClaim("{}"), std::invalid_argument);
  EXPECT_THROW(ParseClaim("x"), std::invalid_argument);
}

TEST(Claim, OfAHostThatMayLiveIsLeftAlone) {
  for (const EHolder holder : {EHolder::kAlive, EHolder::kUnknown}) {
    EXPECT_EQ(Judge(Claim("b-1", "1"), kOwn, holder, true), EVerdict::kWait);
    EXPECT_EQ(Judge(Claim("b-1", "1"), kOwn, holder, false), EVerdict::kWait);
  }
}

TEST(Claim, OfADeadHostIsNotDialledAgainUnlessTheJobSaysSo) {
  EXPECT_EQ(Judge(Claim("b-1", "1"), kOwn, EHolder::kGone, false), EVerdict::kHostLost);
  EXPECT_EQ(Judge(Claim("b-1", "1"), kOwn, EHolder::kGone, true), EVerdict::kNext);
}

TEST(Claim, OfThisProcessIsItsOwnWhateverItsToken) {
  EXPECT_EQ(Judge(Claim("a-1", "7"), kOwn, EHolder::kUnknown, false), EVerdict::kMine);
  EXPECT_EQ(Judge(Claim("a-1", "6"), kOwn, EHolder::kAlive, false), EVerdict::kTakeOver);
}

TEST(Claim, GivenBackIsTakenAndEndedIsFollowed) {
  EXPECT_EQ(Judge(Claim("b-1", "1", EClaimState::kFree), kOwn, EHolder::kAlive, false), EVerdict::kTakeOver);
  EXPECT_EQ(Judge(Claim("b-1", "1", EClaimState::kEnded), kOwn, EHolder::kAlive, true), EVerdict::kNext);
}

TEST(Rate, KeepsATenthOfASecond) {
  CRate::Time now{};
  CRate rate(20, now);
  EXPECT_EQ(rate.Allowed(now, 100), 0);
  EXPECT_EQ(rate.Allowed(now + milliseconds(50), 100), 1);
  rate.Spend(1);
  EXPECT_EQ(rate.Allowed(now + milliseconds(50), 100), 0);
  EXPECT_EQ(rate.Allowed(now + milliseconds(5000), 100), 2);
  EXPECT_EQ(rate.Allowed(now + milliseconds(5000), 1), 1);
  rate.Spend(2);
  rate.Return(1);
  EXPECT_EQ(rate.Allowed(now + milliseconds(5000), 100), 1);
}

TEST(Rate, OfZeroHasNoLimit) {
  CRate rate(0, {});
  EXPECT_EQ(rate.Allowed({}, 1000), 1000);
}

TEST(Delivery, IsReadFromTheSubjectOfItsAcknowledgement) {
  const auto delivery = ParseDelivery("$JS.ACK.jobs.hosts.2.17.30.1700000000000000000.5");
  ASSERT_TRUE(delivery);
  EXPECT_EQ(delivery->times, 2U);
  EXPECT_EQ(delivery->sequence, 17U);
  EXPECT_EQ(delivery->pending, 5U);
  EXPECT_EQ(ParseDelivery("$JS.ACK.domain.account.jobs.hosts.2.17.30.170.5.random")->sequence, 17U);
  EXPECT_FALSE(ParseDelivery("$JS.ACK.jobs.hosts.2.17"));
  EXPECT_FALSE(ParseDelivery("$JS.ACK.jobs.hosts.x.17.30.170.5"));
}

TEST(Delivery, Base64) {
  EXPECT_EQ(FromBase64("eyJhIjoxfQ=="), "{\"a\":1}");
  EXPECT_EQ(FromBase64(""), "");
  EXPECT_FALSE(FromBase64("e*J"));
}

TEST(Names, OfFleetsAreChecked) {
  EXPECT_EQ(SNames("sales").ClaimKey("j1", 2), "$KV.zelk-sales-claims.j1.2");
  EXPECT_EQ(SNames("sales").Event("n", 3), "zelk.sales.event.n.3");
  EXPECT_THROW(SNames("a.b"), std::invalid_argument);
  EXPECT_THROW(SNames(""), std::invalid_argument);
}

TEST(Servers, ElsewhereNeedTls) {
  using Texts = std::vector<std::string>;
  EXPECT_EQ(ReadServers("nats://127.0.0.1:4222,localhost", false, false),
            (Texts{"nats://127.0.0.1:4222", "nats://localhost:4222"}));
  EXPECT_EQ(ReadServers("tls://nats.example:4443", false, false), Texts{"tls://nats.example:4443"});
  EXPECT_EQ(ReadServers("nats.example", true, false), Texts{"tls://nats.example:4222"});
  EXPECT_EQ(ReadServers("10.0.0.1", false, true), Texts{"nats://10.0.0.1:4222"});
  for (const char* bad : {"10.0.0.1", "nats://127.0.0.1,nats://10.0.0.1", "127.0.0.1.example.org", "",
                          "http://localhost", "localhost:0", "localhost:x", "nats://user:secret@localhost", "a b"}) {
    EXPECT_THROW(ReadServers(bad, false, false), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace fleet
