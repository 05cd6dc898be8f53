#include "Platform/ProxyResolver.h"

#include "Support/DesktopProxySettings.h"
#include "Support/SetVariable.h"
#include "Support/SilentServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using platform::proxiesForURL;
using platform::URL;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> proxies(const std::string& url = "https://service.example/path?secret",
                                 const std::stop_token& stop = {}) {
    return proxiesForURL(*URL::URLWithString(url), stop);
}

class ProxyResolver : public testing::Test {
protected:
    void writeKDESettings(const std::string& settings) const {
        std::ofstream(session_.folder() / "config/kioslaverc")
            << "[Other]\nProxyType=0\n\n[Proxy Settings]\n"
            << settings;
    }

    void setDesktop(const char* name) { desktop_.emplace("XDG_CURRENT_DESKTOP", name); }

    PrivateSession session_{proxySettingServices()};
    std::optional<SetVariable> desktop_;
};

/// Shortens the time that the desktop has.
class ShortTime {
public:
    ShortTime() { platform::proxyResolverTimeLimit = 500ms; }
    ShortTime(const ShortTime&) = delete;
    ShortTime& operator=(const ShortTime&) = delete;
    ~ShortTime() { platform::proxyResolverTimeLimit = before_; }

private:
    std::chrono::milliseconds before_ = platform::proxyResolverTimeLimit;
};

} // namespace

TEST_F(ProxyResolver, HasNothingToSayWhereTheUserHasNoSettings) {
    EXPECT_THAT(proxies(), IsEmpty());
    setDesktop("GNOME");
    EXPECT_THAT(proxies(), IsEmpty());
    setDesktop("KDE");
    EXPECT_THAT(proxies(), IsEmpty());
}

TEST_F(ProxyResolver, LeavesTheChoiceToTheVariablesWhereOneNamesAProxy) {
    setGNOMEProxyForHTTPS("proxy.example:3128");
    for (const char* const name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const SetVariable variable(name, "http://other.example:1");
        EXPECT_THAT(proxies(), IsEmpty()) << name;
    }
    const SetVariable empty("https_proxy", "");
    EXPECT_THAT(proxies(), ElementsAre("http://proxy.example:3128"));
}

TEST_F(ProxyResolver, ReadsTheManualSettingsOfGNOMEOnEveryDesktopButKDE) {
    setGNOMEProxyForHTTPS("proxy.example:3128");
    for (const char* const desktop : {"", "GNOME", "ubuntu:GNOME", "XFCE", "X-Cinnamon"}) {
        setDesktop(desktop);
        EXPECT_THAT(proxies(), ElementsAre("http://proxy.example:3128")) << desktop;
    }
    setDesktop("KDE");
    EXPECT_THAT(proxies(), IsEmpty());
}

TEST_F(ProxyResolver, FindsTheSettingsOfAProcessWithoutVariables) {
    setGNOMEProxyForHTTPS("proxy.example:3128");
    const SetVariable noDesktop("XDG_CURRENT_DESKTOP", std::nullopt);
    const SetVariable noSession("DESKTOP_SESSION", std::nullopt);
    const SetVariable noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    EXPECT_THAT(proxies(), ElementsAre("http://proxy.example:3128"));
}

TEST_F(ProxyResolver, ExcludesWhatGNOMEExcludes) {
    setGNOMEProxyForHTTPS("proxy.example:3128");
    EXPECT_THAT(proxies("https://localhost:8443/"), ElementsAre("direct://"));
    EXPECT_THAT(proxies("https://127.0.0.1/"), ElementsAre("direct://"));
    EXPECT_THAT(proxies("https://[::1]:8443/"), ElementsAre("direct://"));
    setGNOMEProxy("ignore-hosts", "['inside.example', '10.0.0.0/8']");
    EXPECT_THAT(proxies("https://www.inside.example/"), ElementsAre("direct://"));
    EXPECT_THAT(proxies("https://10.1.2.3:99/"), ElementsAre("direct://"));
    EXPECT_THAT(proxies("https://localhost/"), ElementsAre("http://proxy.example:3128"));
}

TEST_F(ProxyResolver, EncodesTheCredentialsThatGNOMEKeeps) {
    setGNOMEProxy("mode", "manual");
    setGNOMEProxy("http host", "proxy.example");
    setGNOMEProxy("http use-authentication", "true");
    setGNOMEProxy("http authentication-user", "ada@example");
    setGNOMEProxy("http authentication-password", "a:b/c");
    EXPECT_THAT(proxies(), ElementsAre("http://ada%40example:a%3Ab%2Fc@proxy.example:8080"));
}

TEST_F(ProxyResolver, HasSOCKSProxiesResolveNames) {
    setGNOMEProxy("mode", "manual");
    setGNOMEProxy("socks host", "proxy.example");
    setGNOMEProxy("socks port", "1080");
    EXPECT_THAT(proxies(),
                ElementsAre("socks5h://proxy.example:1080", "socks4a://proxy.example:1080",
                            "socks4://proxy.example:1080"));
}

TEST_F(ProxyResolver, KeepsTheOrderThatAScriptGives) {
    setGNOMEProxyScript(session_, R"(return host == "service.example"
        ? "PROXY first.example:3128; PROXY second.example:8080; DIRECT" : "DIRECT";)");
    EXPECT_THAT(proxies(), ElementsAre("http://first.example:3128", "http://second.example:8080",
                                       "direct://"));
    EXPECT_THAT(proxies("https://other.example/"), ElementsAre("direct://"));
}

TEST_F(ProxyResolver, TellsAScriptNothingButTheServer) {
    setGNOMEProxyScript(session_, R"(return url == "https://service.example:8443/"
        ? "PROXY good.example:1" : "PROXY bad.example:1";)");
    EXPECT_THAT(proxies("https://ada:secret@service.example:8443?secret"),
                ElementsAre("http://good.example:1"));
    EXPECT_THAT(proxies("https://service.example:8443/path#secret"),
                ElementsAre("http://good.example:1"));
}

TEST_F(ProxyResolver, DoesNotWaitForeverForAScript) {
    const ShortTime time;
    const SilentServer server;
    setGNOMEProxy("mode", "auto");
    setGNOMEProxy("autoconfig-url", "http://" + server.address() + "/proxy.pac");
    const auto begin = Clock::now();
    EXPECT_THAT(proxies(), IsEmpty());
    EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(500));
}

TEST_F(ProxyResolver, StopsWaitingForAScriptWhenAskedTo) {
    const SilentServer server;
    setGNOMEProxy("mode", "auto");
    setGNOMEProxy("autoconfig-url", "http://" + server.address() + "/proxy.pac");
    std::stop_source ending;
    const auto begin = Clock::now();
    std::thread stopper([&] {
        server.waitForClient();
        ending.request_stop();
    });
    EXPECT_THAT(proxies("https://service.example/", ending.get_token()), IsEmpty());
    EXPECT_LT(Clock::now() - begin, platform::proxyResolverTimeLimit);
    stopper.join();
}

TEST_F(ProxyResolver, ReadsTheManualSettingsOfKDE) {
    writeKDESettings("ProxyType=1\nhttpProxy=http://plain.example 1\n"
                     "httpsProxy=http://ada:pass@proxy.example 3128\n"
                     "socksProxy=socks://socks.example 1080\nNoProxyFor=\n");
    for (const char* const desktop : {"", "KDE"}) {
        setDesktop(desktop);
        EXPECT_THAT(proxies(), ElementsAre("http://ada:pass@proxy.example:3128",
                                           "socks5h://socks.example:1080"));
    }
    setDesktop("GNOME");
    EXPECT_THAT(proxies(), IsEmpty());
}

TEST_F(ProxyResolver, ExcludesWhatKDEExcludes) {
    const std::string manual = "ProxyType=1\nhttpsProxy=http://proxy.example:3128\n";
    writeKDESettings(manual + "NoProxyFor=inside.example, <local>,10.0.0.0/8\n");
    EXPECT_THAT(proxies("https://www.inside.example/"), ElementsAre("direct://"));
    EXPECT_THAT(proxies("https://printer:8443/"), ElementsAre("direct://"));
    EXPECT_THAT(proxies("https://10.1.2.3/"), ElementsAre("direct://"));
    EXPECT_THAT(proxies(), ElementsAre("http://proxy.example:3128"));
    writeKDESettings(manual + "NoProxyFor=inside.example\nReversedException=true\n");
    EXPECT_THAT(proxies("https://www.inside.example/"), ElementsAre("http://proxy.example:3128"));
    EXPECT_THAT(proxies(), ElementsAre("direct://"));
}

TEST_F(ProxyResolver, RunsTheScriptThatKDENames) {
    const auto script = session_.folder() / "proxy.pac";
    std::ofstream(script) << "function FindProxyForURL(url, host) { return 'PROXY a.example:1'; }";
    writeKDESettings("ProxyType=2\nProxy Config Script=file://" + script.string() + "\n");
    EXPECT_THAT(proxies(), ElementsAre("http://a.example:1"));
}

TEST_F(ProxyResolver, TakesTheVariablesThatKDENames) {
    writeKDESettings("ProxyType=4\nhttpsProxy=OFFICE_PROXY\nNoProxyFor=OFFICE_SERVERS\n");
    EXPECT_THAT(proxies(), ElementsAre("direct://"));
    const SetVariable proxy("OFFICE_PROXY", "http://proxy.example:3128");
    const SetVariable servers("OFFICE_SERVERS", "inside.example");
    EXPECT_THAT(proxies(), ElementsAre("http://proxy.example:3128"));
    EXPECT_THAT(proxies("https://inside.example/"), ElementsAre("direct://"));
}

TEST_F(ProxyResolver, LetsTheUserChangeWhatTheAdministratorOfKDEHasNotLocked) {
    const auto shared = session_.folder() / "shared";
    std::filesystem::create_directory(shared);
    const SetVariable folders("XDG_CONFIG_DIRS", shared.string());
    const std::string settings = "ProxyType=1\nhttpsProxy=http://theirs.example:1\n";
    const std::string own = "httpsProxy=http://own.example:1\n";
    std::ofstream(shared / "kioslaverc") << "[Proxy Settings]\n" << settings;
    EXPECT_THAT(proxies(), ElementsAre("http://theirs.example:1"));
    writeKDESettings(own);
    EXPECT_THAT(proxies(), ElementsAre("http://own.example:1"));
    std::ofstream(shared / "kioslaverc") << "[Proxy Settings][$i]\n" << settings;
    EXPECT_THAT(proxies(), ElementsAre("http://theirs.example:1"));
}
