// The directory client with an identity against a directory server that
// answers through authenticated sockets: the peer exchange, then encrypted
// requests and replies.
#include "AuthFixture.h"

#include "BoreaApi/AuthSocket.h"
#include "BoreaApi/DirectoryClient.h"
#include "BoreaApi/SocketEngine.h"
#include "tools/kit/DirServer.h"

#include <list>
#include <memory>

using namespace QELAPI;
using authfixture::AuthWorld;

namespace {

const std::u16string kDir = u"/ZarnokVelder/Dir_3";
const uint8_t kEntry[6] = {0x08, 0xFC, 127, 0, 0, 1};

class AuthenticatedDirectory : public AuthWorld {
protected:
    void SetUp() override {
        AuthWorld::SetUp();
        AcquireSessionTable()->ClearForTest();
        ReleaseSessionTable();
        client = std::make_unique<Identity>(Make(0));
        directoryId = std::make_unique<Identity>(Make(1));
        ASSERT_EQ(client->Authenticate(0, false, 3000, false, {}), 0);
        ASSERT_EQ(directoryId->Authenticate(0, false, 3000, false, {}), 0);
        dir = std::make_unique<tools::DirServer>(real);
        dir->SetAnsweringIdentity(directoryId.get());
        ASSERT_TRUE(dir->Start());
        at = Loopback(dir->Port());
    }
    void TearDown() override {
        dir->Stop();
        if (SocketEngine* e = GetWinsockIfMade()) {
            EXPECT_TRUE(Eventually([&] {
                CritSectLock lock(e->kitLock);
                return e->live.empty();
            }));
        }
        AcquireSessionTable()->ClearForTest();
        ReleaseSessionTable();
        AuthWorld::TearDown();
    }
    std::unique_ptr<Identity> client, directoryId;
    std::unique_ptr<tools::DirServer> dir;
    IPSocket::Address at;
};

}  // namespace

TEST_F(AuthenticatedDirectory, AnIdentityAddsAndListsOverEncryptedConnections) {
    ASSERT_EQ(AddService(client.get(), &at, 1, nullptr, kDir, u"ZVeldr", u"A race", kEntry, 6, 300, true, false, {},
                         3000, false, {}),
              0);
    auto stored = dir->FindService(kDir, u"ZVeldr");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->displayName, u"A race");
    std::list<DirEntity> listing;
    ASSERT_EQ(GetDirectory(client.get(), &at, 1, nullptr, kDir, &listing, QELDir::GF_LISTING, {}, nullptr, nullptr,
                           3000, false, {}),
              0);
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing.front().name, u"ZVeldr");
    EXPECT_EQ(dir->Requests(), 2u);
    // The second call went on the first one's session, found again by its id.
    AuthSessionTable* table = AcquireSessionTable();
    EXPECT_EQ(table->AcceptedCount(), 1u);
    ReleaseSessionTable();
}

TEST_F(AuthenticatedDirectory, APlainCallerIsTheServersChoiceAndMakesNoSession) {
    // The server's sockets answer unauthenticated callers in the clear, as the game's own calls are.
    EXPECT_EQ(AddService(nullptr, &at, 1, nullptr, kDir, u"Plain", u"d", kEntry, 6, 300, true, false, {}, 2000, false,
                         {}),
              0);
    EXPECT_TRUE(dir->FindService(kDir, u"Plain").has_value());
    AuthSessionTable* table = AcquireSessionTable();
    EXPECT_EQ(table->AcceptedCount(), 0u);
    ReleaseSessionTable();
}

TEST_F(AuthenticatedDirectory, AnsweredConnectionsGiveTheirSocketsBackWhileTheServerRuns) {
    // A soak counts the kit's sockets between calls: the server's side of a
    // finished connection must not wait for the next one to be freed.
    ASSERT_EQ(AddService(client.get(), &at, 1, nullptr, kDir, u"Once", u"d", kEntry, 6, 300, true, false, {}, 3000,
                         false, {}),
              0);
    SocketEngine* e = GetWinsockIfMade();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(Eventually([&] {
        CritSectLock lock(e->kitLock);
        return e->live.empty();
    }));
    EXPECT_EQ(dir->AnsweringConnections(), 0u);
}
