// Requests through real proxies, as the environment's variables and the desktop's settings name
// them.

#include "LoadURL.h"
#include "Platform/ProxyResolver.h"
#include "Simulator.h"
#include "Support/DesktopProxySettings.h"
#include "Support/Proxies.h"
#include "Support/SetVariable.h"
#include "Support/SilentServer.h"
#include "Support/WorldAuthority.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using simulator::Answer;
using simulator::Simulator;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

constexpr const char* host = "other.ardentra.example";
constexpr const char* secondHost = "elsewhere.ardentra.example";

Simulator::Options options() {
    Simulator::Options options;
    options.hostNames = {host, secondHost};
    return options;
}

class URLSessionProxyTest : public testing::Test {
protected:
    URLSessionProxyTest() {
        Answer answer;
        answer.body = "arrived";
        simulator_.answer("/page", answer);
    }

    std::string server(const std::string& name = host) const {
        return name + ':' + std::to_string(simulator_.port());
    }

    std::string url(const std::string& name = host) const {
        return "https://" + server(name) + "/page";
    }

    /// The whole error, as it would be logged.
    static std::string errorThrough(const std::string& proxy, const std::string& url) {
        const SetVariable variable("https_proxy", proxy);
        const Outcome outcome = load(url);
        return outcome.error ? outcome.error->description() : "no error";
    }

    PrivateSession session_{proxySettingServices()};
    simulator::Authority authority_ = worldAuthority();
    Simulator simulator_{authority_, options()};
};

} // namespace

TEST_F(URLSessionProxyTest, GoesThroughTheProxyThatAVariableNames) {
    for (const char* const name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const HTTPProxy proxy;
        const SetVariable variable(name, "http://" + proxy.address());
        EXPECT_EQ(load(url()).text(), "arrived") << name;
        EXPECT_THAT(proxy.requests(), ElementsAre(server())) << name;
    }
}

TEST_F(URLSessionProxyTest, GoesPastTheProxyWhereAVariableExcludesTheServer) {
    const HTTPProxy proxy;
    const SetVariable variable("https_proxy", "http://" + proxy.address());
    for (const char* const name : {"no_proxy", "NO_PROXY"}) {
        const SetVariable excluded(name, "localhost,ardentra.example");
        EXPECT_EQ(load(url()).text(), "arrived") << name;
    }
    EXPECT_THAT(proxy.requests(), IsEmpty());
}

TEST_F(URLSessionProxyTest, HasASOCKSProxyResolveTheName) {
    const SOCKSProxy proxy;
    const SetVariable variable("ALL_PROXY", "socks5h://" + proxy.address());
    EXPECT_EQ(load(url()).text(), "arrived");
    EXPECT_THAT(proxy.requests(), ElementsAre(server()));
}

TEST_F(URLSessionProxyTest, ShowsTheProxyItsCredentials) {
    const HTTPProxy proxy("ada s3cret");
    const SetVariable variable("https_proxy", "http://ada:s3cret@" + proxy.address());
    EXPECT_EQ(load(url()).text(), "arrived");
    EXPECT_FALSE(simulator_.requests().at(0).value("Proxy-Authorization"));
}

TEST_F(URLSessionProxyTest, TellsTheFailuresOfProxiesApartWithoutTheirCredentials) {
    const HTTPProxy proxy("ada s3cret");
    const std::string wanted = errorThrough("http://" + proxy.address(), url());
    EXPECT_THAT(wanted, HasSubstr("Domain=curl Code=56"));
    EXPECT_THAT(wanted, HasSubstr("CONNECT tunnel failed, response 407"));
    const std::string refused = errorThrough("http://ada:wr0ng@" + proxy.address(), url());
    EXPECT_THAT(refused, HasSubstr("Domain=curl Code=56"));
    const std::string closed = errorThrough("http://ada:wr0ng@127.0.0.1:1", url());
    EXPECT_THAT(closed, HasSubstr("Domain=curl Code=7 "));
    EXPECT_THAT(closed, HasSubstr("127.0.0.1 port 1"));
    const std::string unknown = errorThrough("http://ada:wr0ng@nowhere.invalid:1", url());
    EXPECT_THAT(unknown, HasSubstr("Domain=curl Code=5 "));
    EXPECT_THAT(unknown, HasSubstr("Could not resolve proxy: nowhere.invalid"));
    for (const auto& error : {refused, closed, unknown}) {
        EXPECT_THAT(error, Not(HasSubstr("wr0ng")));
        EXPECT_THAT(error, Not(HasSubstr("ada")));
    }
}

TEST_F(URLSessionProxyTest, KeepsTheCredentialsOfAnIllFormedProxyToItself) {
    for (const std::string proxy :
         {"http://ada:wr0ng@proxy.example:port", "http://ada:wr0ng@[proxy", "ada:wr0ng@[proxy",
          "teleport://ada:wr0ng@proxy.example", "http://a'da:w r0ng@ada@proxy.example:99999"}) {
        const std::string error = errorThrough(proxy, url());
        EXPECT_THAT(error, HasSubstr("Unsupported proxy")) << proxy;
        EXPECT_THAT(error, Not(HasSubstr("r0ng")));
        EXPECT_THAT(error, Not(HasSubstr("da:")));
    }
}

TEST_F(URLSessionProxyTest, ChecksTheServersCertificateThroughTheProxy) {
    const HTTPProxy proxy;
    const SetVariable variable("https_proxy", "http://" + proxy.address());
    for (const auto bad :
         {simulator::Certificate::UnknownAuthority, simulator::Certificate::WrongHost}) {
        simulator_.presentCertificate(bad);
        EXPECT_EQ(load(url()).code(), 60);
    }
    EXPECT_THAT(simulator_.requests(), IsEmpty());
}

TEST_F(URLSessionProxyTest, ReachesAProxyOverTLSAndChecksItsCertificate) {
    const HTTPProxy proxy;
    const TemporaryFolder folder;
    const auto now = std::chrono::system_clock::now();
    for (const char* const name : {"localhost", "somebody.example"}) {
        const auto identity = authority_.issue({{name}, now - 24h, now + 24h});
        std::ofstream(folder.path() / name) << identity.certificate << identity.key;
    }
    const TLSFront front(proxy, folder.path() / "localhost");
    const TLSFront impostor(proxy, folder.path() / "somebody.example");
    {
        const SetVariable variable("https_proxy",
                                   "https://localhost:" + std::to_string(front.port()));
        EXPECT_EQ(load(url()).text(), "arrived");
    }
    const SetVariable variable("https_proxy",
                               "https://localhost:" + std::to_string(impostor.port()));
    EXPECT_EQ(load(url()).code(), 60);
    EXPECT_THAT(proxy.requests(), ElementsAre(server()));
}

TEST_F(URLSessionProxyTest, GoesThroughTheProxyThatTheDesktopNames) {
    const HTTPProxy proxy;
    setGNOMEProxyForHTTPS(proxy.address());
    EXPECT_EQ(load(url()).text(), "arrived");
    EXPECT_THAT(proxy.requests(), ElementsAre(server()));
}

TEST_F(URLSessionProxyTest, GoesThroughTheSOCKSProxyThatTheDesktopNames) {
    const SOCKSProxy proxy;
    setGNOMEProxy("mode", "manual");
    setGNOMEProxy("socks host", "127.0.0.1");
    setGNOMEProxy("socks port", std::to_string(proxy.port()));
    EXPECT_EQ(load(url()).text(), "arrived");
    EXPECT_THAT(proxy.requests(), ElementsAre(server()));
}

TEST_F(URLSessionProxyTest, ShowsTheDesktopsProxyItsCredentials) {
    const HTTPProxy proxy("ada s3cret");
    setGNOMEProxy("mode", "manual");
    setGNOMEProxy("http host", "127.0.0.1");
    setGNOMEProxy("http port", std::to_string(proxy.port()));
    setGNOMEProxy("http use-authentication", "true");
    setGNOMEProxy("http authentication-user", "ada");
    setGNOMEProxy("http authentication-password", "s3cret");
    EXPECT_EQ(load(url()).text(), "arrived");
}

TEST_F(URLSessionProxyTest, TriesTheNextProxyWhenOneCannotBeReached) {
    const HTTPProxy proxy;
    setGNOMEProxyScript(session_, "return 'PROXY 127.0.0.1:1; PROXY nowhere.invalid:3128; PROXY " +
                                      proxy.address() + "';");
    EXPECT_EQ(load(url()).text(), "arrived");
    EXPECT_THAT(proxy.requests(), ElementsAre(server()));
    EXPECT_EQ(simulator_.requests().size(), 1U);
    setGNOMEProxyScript(session_, "return 'PROXY 127.0.0.1:1; DIRECT';");
    EXPECT_EQ(load(url()).text(), "arrived");
}

TEST_F(URLSessionProxyTest, TriesNoOtherProxyOnceTheServerWasReached) {
    const HTTPProxy first;
    const HTTPProxy second;
    setGNOMEProxyScript(session_,
                        "return 'PROXY " + first.address() + "; PROXY " + second.address() + "';");
    Answer answer;
    answer.wire = simulator::Wire::ResetBeforeAnswer;
    simulator_.answer("/page", answer);
    EXPECT_NE(load(url()).code(), 0);
    EXPECT_THAT(second.requests(), IsEmpty());
}

TEST_F(URLSessionProxyTest, AsksForTheProxiesOfEachServerOnTheWay) {
    const HTTPProxy proxy;
    setGNOMEProxyScript(session_, std::string("return host == '") + secondHost + "' ? 'PROXY " +
                                      proxy.address() + "' : 'DIRECT';");
    Answer redirect;
    redirect.status = 307;
    redirect.headers = {{"Location", url(secondHost)}};
    simulator_.answer("/from", redirect);
    EXPECT_EQ(load("https://" + server() + "/from").text(), "arrived");
    EXPECT_THAT(proxy.requests(), ElementsAre(server(secondHost)));
}

TEST_F(URLSessionProxyTest, GoesDirectlyWhereTheScriptIsNotThereOrIsNone) {
    setGNOMEProxy("mode", "auto");
    setGNOMEProxy("autoconfig-url", "file:///nowhere.pac");
    EXPECT_EQ(load(url()).text(), "arrived");
    setGNOMEProxyScript(session_, "this is no script");
    EXPECT_EQ(load(url()).text(), "arrived");
}

TEST_F(URLSessionProxyTest, GoesDirectlyWhereTheDesktopExcludesTheServer) {
    const HTTPProxy proxy;
    setGNOMEProxyForHTTPS(proxy.address());
    setGNOMEProxy("ignore-hosts", "['ardentra.example']");
    EXPECT_EQ(load(url()).text(), "arrived");
    EXPECT_THAT(proxy.requests(), IsEmpty());
}

TEST_F(URLSessionProxyTest, LetsTheProcessEndWhileAScriptIsAwaited) {
    const SilentServer server;
    setGNOMEProxy("mode", "auto");
    setGNOMEProxy("autoconfig-url", "http://" + server.address() + "/proxy.pac");
    const auto asked = session_.folder() / "asked";
    ChildProcess program({{VT_LOAD_URL_PROGRAM, url(), asked}});
    server.waitForClient();
    std::ofstream(asked).close();
    EXPECT_EQ(program.wait(platform::proxyResolverTimeLimit).exitStatus, 0);
}
