// The directory service client: add, remove, renew, set data objects, list a
// directory and read one service, each tried on a list of servers in order
// until one answers. One request record per call owns its socket; calls run
// synchronously or finish through the caller's completion container.
#pragma once

#include "BoreaApi/AuthSocket.h"
#include "BoreaApi/Completion.h"
#include "BoreaApi/IPSocket.h"
#include "BoreaApi/msg/Dir/DirEntity.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace QELAPI {

enum : int32_t { DIR_BAD_REQUEST = 100014 };

// Family 2, port 0, 255.255.255.255: no server answered.
IPSocket::Address EmptyDirAddress();

struct DirResult {
    int32_t status = 0;
    IPSocket::Address server;
};
struct DirGetNumResult {
    int32_t status = 0;
    IPSocket::Address server;
    uint16_t* count = nullptr;
};
struct DirEntityResult {
    int32_t status = 0;
    IPSocket::Address server;
    DirEntity* entity = nullptr;
};
struct DirEntityListResult {
    int32_t status = 0;
    IPSocket::Address server;
    std::list<DirEntity>* entities = nullptr;
};

enum DirOperation : uint32_t {
    DIR_OP_ADD = 0,
    DIR_OP_MODIFY = 1,
    DIR_OP_RENEW = 2,
    DIR_OP_REMOVE = 3,
    DIR_OP_NAME = 4,
    DIR_OP_CONTENTS = 5,
    DIR_OP_COUNT = 6,
    DIR_OP_SET_OBJECTS = 7,
    DIR_OP_CLEAR_OBJECTS = 8,
    DIR_OP_GET_ENTITY = 9,
    DIR_OP_FIND = 10,
};
enum DirResultKind : uint32_t { DIR_KIND_STATUS = 0, DIR_KIND_COUNT = 1, DIR_KIND_ENTITY = 2, DIR_KIND_LIST = 3 };

// Bounds of one request: a stalled server cannot hold a call without a time-out
// for ever, a server that keeps losing the session cannot hold it either, and
// a listing is at most this long.
constexpr int32_t DIR_STEP_TIMEOUT_MS = 20000;
constexpr int DIR_REOPENS_PER_SERVER = 2;
constexpr uint32_t DIR_MAX_PIECES = 128;
constexpr uint32_t DIR_MAX_ENTITIES = 65535;

using DirEntityCallback = void (*)(DirEntity*, void*);

// One call's request record. Built by the calls below; the engine runs the
// operations the calls do not name from the same fields.
struct DirectoryData {
    uint32_t operation = 0;
    uint32_t resultKind = 0;
    bool isService = true;
    int32_t status = 100009;
    std::u16string name, displayName, path;
    uint32_t lifespan = 0;
    bool displayNameFlag = false, serviceOption = false, directoryOption = false;
    bool async = false;
    int32_t timeout = -1;
    EventHolder doneEvent{false};
    CompletionContainer<DirResult> statusDone;
    CompletionContainer<DirGetNumResult> countDone;
    CompletionContainer<DirEntityListResult> listDone;
    CompletionContainer<DirEntityResult> entityDone;
    IPSocket::Address* acceptedServerOut = nullptr;
    std::string netAddress;
    QELDir::DataObjectSet dataObjects;
    std::u16string newName, newDisplayName;
    std::string newNetAddress;
    std::vector<IPSocket::Address> servers;
    size_t currentServer = 0;
    std::unique_ptr<AuthSocket> socket;
    TCPSocket* tcp = nullptr;  // owned by socket
    std::list<DirEntity> ownEntities;
    std::list<DirEntity>* entityList = &ownEntities;
    DirEntity ownEntity;
    DirEntity* entityOut = &ownEntity;
    uint16_t ownCount = 0;
    uint16_t* countOut = &ownCount;
    uint32_t countMode = 0;
    DirEntityCallback entityCallback = nullptr;
    void* callbackUser = nullptr;
    uint32_t setMode = 0;
    uint32_t getFlags = 0;
    uint8_t findFlags = 0, findMode = 0;

    // Engine state of the server in use.
    int reopens = 0;
    uint32_t pieces = 0;
    std::list<DirEntity> pending;  // pieces of a listing not yet complete
    // Handlers running now, plus FINISHED_BIT once the result is delivered: one
    // word, so exactly one leaving handler sees "finished and nobody left".
    static constexpr int FINISHED_BIT = 1 << 30;
    std::atomic<int> state{0};
};

// Starts a prepared record (servers, fields, containers set). The record is
// the engine's from here: asynchronous ones free themselves, synchronous ones
// are freed here. Returns the final status, 100010, or an early failure.
int32_t RunDirectoryRequest(DirectoryData* record, const Identity* identity);

int32_t AddService(const Identity* identity, const IPSocket::Address* servers, uint32_t serverCount,
                   IPSocket::Address* acceptedServer, const std::u16string& path, const std::u16string& name,
                   const std::u16string& displayName, const uint8_t* netAddress, uint16_t netAddressLength,
                   uint32_t lifespan, bool displayNameFlag, bool serviceOption, const QELDir::DataObjectSet& dataObjects,
                   int32_t timeout, bool async, const CompletionContainer<DirResult>& completion);
int32_t RemoveService(const Identity* identity, const IPSocket::Address* servers, uint32_t serverCount,
                      IPSocket::Address* acceptedServer, const std::u16string& path, const std::u16string& name,
                      const uint8_t* netAddress, uint16_t netAddressLength, int32_t timeout, bool async,
                      const CompletionContainer<DirResult>& completion);
int32_t RenewService(const Identity* identity, const IPSocket::Address* servers, uint32_t serverCount,
                     IPSocket::Address* acceptedServer, const std::u16string& path, const std::u16string& name,
                     const uint8_t* netAddress, uint16_t netAddressLength, uint32_t lifespan, int32_t timeout,
                     bool async, const CompletionContainer<DirResult>& completion);
int32_t SetServiceDataObjects(const Identity* identity, const IPSocket::Address* servers, uint32_t serverCount,
                              IPSocket::Address* acceptedServer, const std::u16string& path, const std::u16string& name,
                              const uint8_t* netAddress, uint16_t netAddressLength,
                              const QELDir::DataObjectSet& dataObjects, uint32_t setMode, int32_t timeout, bool async,
                              const CompletionContainer<DirResult>& completion);
int32_t GetDirectory(const Identity* identity, const IPSocket::Address* servers, uint32_t serverCount,
                     IPSocket::Address* acceptedServer, const std::u16string& path, std::list<DirEntity>* entities,
                     uint32_t getFlags, const QELDir::DataObjectSet& dataTypes, DirEntityCallback entityCallback,
                     void* callbackUser, int32_t timeout, bool async,
                     const CompletionContainer<DirEntityListResult>& completion);
int32_t GetService(const Identity* identity, const IPSocket::Address* servers, uint32_t serverCount,
                   IPSocket::Address* acceptedServer, const std::u16string& path, const std::u16string& name,
                   const uint8_t* netAddress, uint16_t netAddressLength, DirEntity* entity, uint32_t getFlags,
                   const QELDir::DataObjectSet& dataTypes, int32_t timeout, bool async,
                   const CompletionContainer<DirEntityResult>& completion);
int32_t GetServiceWithCallback(const Identity* identity, const IPSocket::Address* servers, uint32_t serverCount,
                               IPSocket::Address* acceptedServer, const std::u16string& path,
                               const std::u16string& name, const uint8_t* netAddress, uint16_t netAddressLength,
                               DirEntity* entity, uint32_t getFlags, const QELDir::DataObjectSet& dataTypes,
                               int32_t timeout, bool async, void (*callback)(DirEntityResult, void*), void* user);

// One server; the entry's net address is the 6 bytes of the address from its port on.
int32_t RemoveServiceAtAddress(const Identity* identity, const IPSocket::Address* server,
                               const std::u16string& path, const std::u16string& name,
                               const IPSocket::Address& entryAddress, int32_t timeout, bool async,
                               const CompletionContainer<DirResult>& completion);
int32_t SetServiceDataObjectsAtAddress(const Identity* identity, const IPSocket::Address* server,
                                       const std::u16string& path, const std::u16string& name,
                                       const IPSocket::Address& entryAddress, const QELDir::DataObjectSet& dataObjects,
                                       uint32_t setMode, int32_t timeout, bool async,
                                       const CompletionContainer<DirResult>& completion);

}  // namespace QELAPI
