/*
 * Checks which texts count as web addresses and that both openers turn the others away. The
 * recording opener stands in where a test must not start a browser, and keeps the addresses it
 * accepts.
 */
#include <gtest/gtest.h>

#include "os/UrlOpener.h"

namespace {

TEST(UrlOpener, OnlyWebAddressesPass) {
    const struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://www.example.com/", true},
        {"http://example.com/a?b=c#d", true},
        {"HTTP://example.com", false},  // scheme must be as written
        {"ftp://example.com", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https:///path", false},
        {"https://exa mple.com", false},
        {"https://example.com/\n--help", false},
        {"--help", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(os::IsWebUrl(c.url), c.ok) << c.url;
}

TEST(UrlOpener, RecorderKeepsOnlyAcceptedAddresses) {
    os::RecordingUrlOpener urls;
    EXPECT_TRUE(urls.Open("https://example.com/"));
    EXPECT_FALSE(urls.Open("file:///x"));
    // The refused address leaves no entry.
    EXPECT_EQ(urls.opened, std::vector<std::string>{"https://example.com/"});
}

TEST(UrlOpener, SystemOpenerRefusesBeforeSpawning) {
    os::SystemUrlOpener urls;
    // Both texts are refused, so the real opener starts nothing here. In the second, a valid
    // address after an option does not help: the text must begin with the scheme.
    EXPECT_FALSE(urls.Open("file:///etc/passwd"));
    EXPECT_FALSE(urls.Open("-x https://example.com"));
}

}  // namespace
