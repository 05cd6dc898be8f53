#include "Platform/ProxyResolver.h"

#include "StandIns/Proxies.h"
#include "Support/SetVariable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace platform;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

const standins::Proxy none{.type = "None"};
const standins::Proxy script{.type = "AutoConfigurationURL", .script = "http://pac.example/wpad"};

class SystemProxies : public testing::Test {
protected:
    SystemProxies() { settings = {}; }

    std::vector<std::string> proxies() {
        return proxiesForURL(*URL::URLWithString("https://host.example:8443/"), stop.get_token());
    }

    standins::ProxySettings& settings = standins::proxySettings();
    std::stop_source stop;
};

/// Shortens the time for a script for as long as this lives.
class TimeLimit {
public:
    TimeLimit() { proxyResolverTimeLimit = std::chrono::milliseconds(30); }
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;
    ~TimeLimit() { proxyResolverTimeLimit = before_; }

private:
    std::chrono::milliseconds before_ = proxyResolverTimeLimit;
};

} // namespace

TEST_F(SystemProxies, AreNoneWithoutSettings) {
    settings.exist = false;
    EXPECT_THAT(proxies(), IsEmpty());
}

TEST_F(SystemProxies, AreThoseOfTheSettingsInTheirOrder) {
    settings.proxies = {{.type = "HTTPS", .host = "proxy.example", .port = 3128},
                        {.type = "SOCKS", .host = "2001:db8::1", .port = 1080},
                        {.type = "HTTP", .host = "other.example", .port = 80},
                        none};
    EXPECT_THAT(proxies(), ElementsAre("http://proxy.example:3128", "socks5h://[2001:db8::1]:1080",
                                       "http://other.example:80", "direct://"));
    EXPECT_THAT(settings.asked, ElementsAre("https://host.example:8443/"));
}

TEST_F(SystemProxies, HaveTheirCredentialsInPercentEncoding) {
    settings.proxies = {
        {.type = "HTTPS", .host = "one", .port = 1, .user = "a@b", .password = "p:/ \xc3\xbc"},
        {.type = "HTTPS", .host = "two", .port = 2, .user = "user"}};
    EXPECT_THAT(proxies(), ElementsAre("http://a%40b:p%3A%2F%20%C3%BC@one:1", "http://user@two:2"));
}

TEST_F(SystemProxies, AreOnlyThoseThatAServerCanBeReachedBy) {
    settings.proxies = {{.type = "FTP", .host = "ftp.example", .port = 21},
                        {.type = "HTTPS", .host = "no-port.example"},
                        {.type = "HTTPS", .port = 3128},
                        {.host = "no-type.example", .port = 1},
                        none};
    EXPECT_THAT(proxies(), ElementsAre("direct://"));
}

TEST_F(SystemProxies, ComeAfterTheEnvironment) {
    const SetVariable variable("https_proxy", "http://environment.example:1");
    settings.proxies = {none};
    EXPECT_THAT(proxies(), IsEmpty());
    EXPECT_THAT(settings.asked, IsEmpty());
}

TEST_F(SystemProxies, AreWhatAScriptSays) {
    settings.proxies = {script, none};
    settings.answer = {{{.type = "HTTPS", .host = "scripted.example", .port = 3128}, none}};
    settings.turnsUntilAnswer = 3;
    EXPECT_THAT(proxies(), ElementsAre("http://scripted.example:3128", "direct://", "direct://"));
    EXPECT_THAT(settings.asked,
                ElementsAre("https://host.example:8443/", "https://host.example:8443/",
                            "http://pac.example/wpad"));
}

TEST_F(SystemProxies, AreNoneWhereTheScriptCannotBeHad) {
    settings.proxies = {script};
    EXPECT_THAT(proxies(), IsEmpty());
    settings.canStartScript = false;
    EXPECT_THAT(proxies(), IsEmpty());
    settings.proxies = {{.type = "AutoConfigurationURL"}};
    EXPECT_THAT(proxies(), IsEmpty());
}

TEST_F(SystemProxies, AreNotWaitedForLongerThanTheLimit) {
    const TimeLimit limit;
    settings.proxies = {script};
    settings.turnsUntilAnswer = -1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT(proxies(), IsEmpty());
    EXPECT_GE(std::chrono::steady_clock::now() - start, proxyResolverTimeLimit);
}

TEST_F(SystemProxies, AreNotWaitedForByWhoeverStops) {
    settings.proxies = {script};
    settings.turnsUntilAnswer = -1;
    settings.onTurn = [this] { stop.request_stop(); };
    EXPECT_THAT(proxies(), IsEmpty());
}
