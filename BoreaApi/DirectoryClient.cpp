/*
 * Runs one directory request against a list of servers, moving on until one answers with status 0
 * or the list ends. The public functions fill a DirectoryData record and hand it to
 * RunDirectoryRequest, which opens the first server; OnOpened then sends the request through Step,
 * and OnReply finishes, waits for another piece, reopens the session or goes to the next server.
 * The handlers share nothing but the record. Its state field counts the running handlers and
 * carries a finished bit, and together these decide when the record may be freed or a blocked
 * caller woken.
 */
#include "BoreaApi/DirectoryClient.h"

#include "BoreaApi/QELException.h"
#include "BoreaApi/SocketEngine.h"
#include "BoreaApi/WSSocketOps.h"
#include "BoreaApi/msg/Dir/DirMessages.h"

#include <memory>
#include <new>

namespace QELAPI {

using namespace QELMsg;

// Stands for "no server" in results: it is reported when the list ran out or the request was
// turned down before it started.
IPSocket::Address EmptyDirAddress() { return IPSocket::Address(0xFFFFFFFFu, 0); }

namespace {

// Declared early because these steps reach each other in a circle through the socket callbacks.
void Step(DirectoryData* d);
void StartOpen(DirectoryData* d);
void NextServer(DirectoryData* d);

// A record is freed (or its waiter woken) only when no handler of it is still
// running: a handler that finishes it leaves it alive until it returns.
struct InHandler {
    // Handlers can nest or overlap, for example when an open completes before StartOpen has
    // returned, so this is a count and not a flag.
    explicit InHandler(DirectoryData* d) : d(d) { d->state.fetch_add(1); }
    ~InHandler() {
        // fetch_sub returns the old value, so FINISHED_BIT + 1 means the request is finished and
        // this was the last handler. With two handlers inside, the first to leave sees
        // FINISHED_BIT + 2 and does nothing.
        if (d->state.fetch_sub(1) != DirectoryData::FINISHED_BIT + 1) return;
        // After either branch the record may be gone: a woken waiter in RunDirectoryRequest
        // deletes it. Nothing may follow that touches d.
        if (d->async)
            delete d;
        else
            d->doneEvent.Set();
    }
    DirectoryData* d;
};

// currentServer equals the list size once the servers are used up, and CompleteEarly sets it so on
// purpose.
IPSocket::Address AnsweringServer(const DirectoryData* d) {
    return d->currentServer < d->servers.size() ? d->servers[d->currentServer] : EmptyDirAddress();
}

// Hands out the result and marks the record finished. Call it once per record, as a self-deleting
// completion is gone after its first run. It frees nothing itself: InHandler does that, or the
// owning pointer in RunDirectoryRequest when the request ends early.
void Finish(DirectoryData* d) {
    const IPSocket::Address server = AnsweringServer(d);
    // Written before the completion runs, so a callback can already read it.
    if (d->acceptedServerOut) *d->acceptedServerOut = server;
    switch (d->resultKind) {
        case DIR_KIND_COUNT: d->countDone.Complete({d->status, server, d->countOut}); break;
        case DIR_KIND_ENTITY: d->entityDone.Complete({d->status, server, d->entityOut}); break;
        case DIR_KIND_LIST: d->listDone.Complete({d->status, server, d->entityList}); break;
        default: d->statusDone.Complete({d->status, server}); break;
    }
    // From here on, the last InHandler to leave releases the record.
    d->state.fetch_or(DirectoryData::FINISHED_BIT);
}

// Fills the part that names the entity. A service is identified by path, name and network address,
// a directory by its path alone.
void Key(DirectoryData* d, SMsgDirG2KeyedBase& m) {
    m.keyType = d->isService ? 1 : 0;
    m.path = d->path;
    if (d->isService) {
        m.name = d->name;
        m.netAddress = d->netAddress;
    }
}

// Packs the options into the flag byte. A service with both options gets 1 + 8 = 9. A directory
// carries either 2 or 4, so with the display name flag it becomes 3 or 5.
uint8_t AddFlags(const DirectoryData* d) {
    if (d->isService) return static_cast<uint8_t>((d->displayNameFlag ? 1 : 0) + (d->serviceOption ? 8 : 0));
    return static_cast<uint8_t>((d->directoryOption ? 2 : 4) + (d->displayNameFlag ? 1 : 0));
}

// The request of the record's operation, or null for an unknown operation.
std::unique_ptr<SmallMessage> BuildRequest(DirectoryData* d) {
    // Selects the message form that carries data objects; an empty set gives the plain form.
    const bool ext = !d->dataObjects.empty();
    switch (d->operation) {
        case DIR_OP_ADD:
            if (d->isService) {
                auto m = std::make_unique<SMsgDirG2AddService>(ext);
                Key(d, *m);
                m->entityFlags = AddFlags(d);
                m->displayName = d->displayName;
                m->lifespan = d->lifespan;
                m->dataObjects = d->dataObjects;
                return m;
            } else {
                auto m = std::make_unique<SMsgDirG2AddDirectory>(ext);
                Key(d, *m);
                // Key leaves the name out for a directory, so it is set here.
                m->name = d->name;
                m->entityFlags = AddFlags(d);
                m->displayName = d->displayName;
                m->lifespan = d->lifespan;
                m->dataObjects = d->dataObjects;
                return m;
            }
        case DIR_OP_MODIFY:
            if (d->isService) {
                auto m = std::make_unique<SMsgDirG2ModifyService>(ext);
                Key(d, *m);
                // Only the display name bit is sent when a service is modified; serviceOption
                // plays no part, unlike in AddFlags.
                m->entityFlags = d->displayNameFlag ? 1 : 0;
                m->newName = d->newName;
                m->newNetAddress = d->newNetAddress;
                m->newDisplayName = d->newDisplayName;
                m->lifespan = d->lifespan;
                m->dataObjects = d->dataObjects;
                return m;
            } else {
                auto m = std::make_unique<SMsgDirG2ModifyDirectory>(ext);
                Key(d, *m);
                m->entityFlags = AddFlags(d);
                m->newName = d->newName;
                m->newDisplayName = d->newDisplayName;
                m->lifespan = d->lifespan;
                m->dataObjects = d->dataObjects;
                return m;
            }
        case DIR_OP_RENEW: {
            auto m = std::make_unique<SMsgDirG2RenewEntity>(d->isService);
            Key(d, *m);
            m->lifespan = d->lifespan;
            return m;
        }
        case DIR_OP_REMOVE: {
            auto m = std::make_unique<SMsgDirG2RemoveEntity>(d->isService);
            Key(d, *m);
            return m;
        }
        case DIR_OP_NAME: {
            auto m = std::make_unique<SMsgDirG2NameEntity>(d->isService);
            Key(d, *m);
            m->nameFlag = d->displayNameFlag;
            // The new name comes from newDisplayName; displayName is used by the add and find
            // requests.
            m->displayName = d->newDisplayName;
            return m;
        }
        case DIR_OP_CONTENTS: {
            auto m = std::make_unique<SMsgDirG2GetDirectoryContents>();
            // Contents are asked of a directory only, so the key is set by hand and isService is
            // not consulted.
            m->keyType = 0;
            m->path = d->path;
            return m;
        }
        case DIR_OP_COUNT: {
            auto m = std::make_unique<SMsgDirG2GetNumEntities>();
            // Modes 0 and 1 go out unchanged and anything higher becomes 2, so 7 is sent as 2. One
            // entry is asked for, and OnReply insists on one in return.
            m->entries.push_back({d->path, static_cast<uint16_t>(d->countMode <= 1 ? d->countMode : 2)});
            return m;
        }
        case DIR_OP_SET_OBJECTS: {
            auto m = std::make_unique<SMsgDirG2SetDataObjects>(d->isService);
            Key(d, *m);
            m->dataObjects = d->dataObjects;
            // The message holds a byte, so only the low 8 bits of setMode are sent.
            m->setMode = static_cast<uint8_t>(d->setMode);
            return m;
        }
        case DIR_OP_CLEAR_OBJECTS: {
            auto m = std::make_unique<SMsgDirG2ClearDataObjects>(d->isService);
            Key(d, *m);
            // dataObjects serves several purposes: objects to store for add, modify and set, types
            // for clear and get, and search terms for find.
            m->dataTypes = d->dataObjects;
            return m;
        }
        case DIR_OP_GET_ENTITY: {
            auto m = std::make_unique<SMsgDirG2GetEntity>(d->isService, ext);
            Key(d, *m);
            m->getFlags = d->getFlags;
            m->dataTypes = d->dataObjects;
            return m;
        }
        case DIR_OP_FIND: {
            auto m = std::make_unique<SMsgDirG2FindService>(ext);
            Key(d, *m);
            m->getFlags = d->getFlags;
            m->findMode = d->findMode;
            m->findFlags = d->findFlags;
            m->displayName = d->displayName;
            m->searchObjects = d->dataObjects;
            return m;
        }
        // Step turns the null into DIR_BAD_REQUEST.
        default: return nullptr;
    }
}

void Receive(DirectoryData* d);

// Runs when an open ends. A failed open leaves its status in the record, so that is what the
// caller sees if no later server does better.
void OnOpened(Socket::OpenResult r, DirectoryData* d) {
    InHandler in(d);
    if (r.status != SOCK_OK) {
        d->status = r.status;
        return NextServer(d);
    }
    Step(d);
}

// Builds the request afresh from the record after each successful open, so a reopened session or
// another server gets the complete request again. Building or packing that throws is treated like
// an unknown operation.
void Step(DirectoryData* d) {
    std::unique_ptr<SmallMessage> request;
    try {
        request = BuildRequest(d);
        if (request) request->Pack();
    } catch (const QELCommon::QELException&) {
        request.reset();
    } catch (const QELCommon::MemoryException&) {
        request.reset();
    }
    if (!request) {
        // A request that cannot be built fails the same on every server.
        d->status = DIR_BAD_REQUEST;
        return Finish(d);
    }
    // The empty container means no send result comes back here; the outcome is judged by OnReply
    // alone.
    d->socket->AuthSendBaseMsg(request.get(), true, d->timeout, true, true, {});
    request.reset();
    Receive(d);
}

// The message number that answers each operation. OnReply also accepts list pieces, so a find may
// be answered by 2, a single entity, or by 3, a list.
uint32_t ExpectedReply(const DirectoryData* d) {
    switch (d->operation) {
        case DIR_OP_CONTENTS: return 101;
        case DIR_OP_COUNT: return 111;
        case DIR_OP_GET_ENTITY: return d->isService ? 2 : 3;
        case DIR_OP_FIND: return 2;
        default: return 1;
    }
}

// A listing piece: in sequence, within the bounds; entities wait in `pending`
// until the last piece, so a server failing half way leaves nothing behind.
bool TakePiece(DirectoryData* d, SMsgDirG2EntityListBase& piece, bool& last) {
    // Pieces are numbered from 0, so the number must equal the count taken so far. After pieces 0
    // and 1 only 2 is accepted; a repeated or skipped piece ends the attempt.
    if (piece.sequence != d->pieces || d->pieces >= DIR_MAX_PIECES) return false;
    // Checked before the splice, so pending does not grow past the limit.
    if (d->pending.size() + piece.entities.size() > DIR_MAX_ENTITIES) return false;
    ++d->pieces;
    // Moves the list nodes without copying the entities and leaves the piece's own list empty.
    d->pending.splice(d->pending.end(), piece.entities);
    last = piece.lastPiece;
    return true;
}

// Ends a complete listing. The callback sees each entity in order before the list is handed over;
// splicing keeps the nodes where they are, so those pointers stay valid afterwards. The entities
// go to the end of the target list, and what it held before remains.
void ListDone(DirectoryData* d) {
    if (d->entityCallback)
        for (DirEntity& e : d->pending) d->entityCallback(&e, d->callbackUser);
    d->entityList->splice(d->entityList->end(), d->pending);
    d->status = 0;
    Finish(d);
}

// Judges one received message. Apart from a further list piece, each path leads to Finish,
// NextServer or a reopen, so the request cannot stall here without a next step.
void OnReply(AuthSocket::AuthRecvBaseMsgResult r, DirectoryData* d) {
    InHandler in(d);
    // The message is owned from here on, so each return below frees it.
    std::unique_ptr<BaseMessage> message(r.message);
    if (r.sessionLost) {
        // The count is raised before the comparison: with a limit of 1, the first loss reopens the
        // same server and the second moves on. NextServer sets it back to 0.
        if (++d->reopens > DIR_REOPENS_PER_SERVER) {
            d->status = SOCK_BAD_REPLY;
            return NextServer(d);
        }
        d->socket->Close(0, false, {});
        // The request is sent again after the reopen and its listing restarts at piece 0, so
        // pieces kept from the lost session would fail the sequence check or appear twice.
        d->pending.clear();
        d->pieces = 0;
        return StartOpen(d);
    }
    if (!message) {
        // Tested in this order: a closed connection wins over a malformed message, and with
        // neither flag set the missing message counts as a timeout.
        d->status = r.closed ? int32_t{SOCK_CLOSED} : r.malformed ? int32_t{SOCK_BAD_REPLY} : int32_t{SOCK_TIMED_OUT};
        return NextServer(d);
    }
    auto* small = dynamic_cast<SmallMessage*>(message.get());
    const uint32_t number = message->GetMessageType();
    // Replies that may come in several pieces. For a find, only number 3 is a list; number 2 is
    // handled in the switch below.
    const bool listPiece = (d->operation == DIR_OP_FIND && number == 3) ||
                           (d->operation == DIR_OP_GET_ENTITY && !d->isService && number == 3) ||
                           (d->operation == DIR_OP_CONTENTS && number == 101);
    // The message must be a small one from the directory service, with a number that fits the
    // operation. Otherwise the server is given up with SOCK_BAD_REPLY.
    if (!small || message->MessageClass != QELMsg::CLASS_SMALL || message->GetServiceType() != DIR_SERVICE ||
        (number != ExpectedReply(d) && !listPiece)) {
        d->status = SOCK_BAD_REPLY;
        return NextServer(d);
    }
    try {
        if (listPiece) {
            std::unique_ptr<SMsgDirG2EntityListBase> piece;
            int32_t status = 0;
            if (number == 101) {
                auto p = std::make_unique<SMsgDirG2GetDirectoryContentsReply>(*small);
                p->Unpack();
                status = p->status;
                piece = std::move(p);
            } else {
                auto p = std::make_unique<SMsgDirG2MultiEntityReply>(*small);
                p->Unpack();
                status = p->status;
                piece = std::move(p);
            }
            // A refusal by the server does not end the request: the next server is asked, and the
            // last status stored is the one reported when none is left. The other reply kinds
            // below follow the same rule.
            if (status != 0) {
                d->status = status;
                return NextServer(d);
            }
            bool last = false;
            if (!TakePiece(d, *piece, last)) {
                d->status = SOCK_BAD_REPLY;
                return NextServer(d);
            }
            if (last) return ListDone(d);
            // More pieces follow on the same session, so the record only waits again and sends
            // nothing.
            return Receive(d);
        }
        switch (number) {
            case 1: {
                SMsgDirG2StatusReply reply(*small);
                reply.Unpack();
                d->status = reply.status;
                if (reply.status != 0) return NextServer(d);
                return Finish(d);
            }
            case 111: {
                SMsgDirG2GetNumEntitiesReply reply(*small);
                reply.Unpack();
                // One path was asked about, so any other number of entries cannot be matched to
                // it.
                if (reply.entries.size() != 1) {
                    d->status = SOCK_BAD_REPLY;
                    return NextServer(d);
                }
                if (reply.entries[0].status != 0) {
                    d->status = reply.entries[0].status;
                    return NextServer(d);
                }
                *d->countOut = reply.entries[0].count;
                d->status = 0;
                return Finish(d);
            }
            case 2: {
                SMsgDirG2SingleEntityReply reply(*small);
                reply.Unpack();
                if (reply.status != 0) {
                    d->status = reply.status;
                    return NextServer(d);
                }
                // A find answered by one entity ends like a listing of one, so the entity callback
                // and the list completion work the same for both reply forms.
                if (d->operation == DIR_OP_FIND) {
                    d->pending.push_back(reply.entity);
                    return ListDone(d);
                }
                *d->entityOut = reply.entity;
                d->status = 0;
                return Finish(d);
            }
            default: break;
        }
    } catch (const QELCommon::QELException&) {
    } catch (const QELCommon::MemoryException&) {
    }
    // Reached when unpacking threw or the number had no case; both count as an unreadable reply
    // from this server.
    d->status = SOCK_BAD_REPLY;
    NextServer(d);
}

// Waits for one message. Each call makes a new completion that deletes itself after OnReply has
// run, so one receive must lead to one call.
void Receive(DirectoryData* d) {
    d->socket->AuthRecvBaseMsg(nullptr, false, d->timeout, true,
                               CompletionContainer<AuthSocket::AuthRecvBaseMsgResult>(
                                   new CompletionWithContents<AuthSocket::AuthRecvBaseMsgResult, DirectoryData*>(
                                       OnReply, d, true)));
}

// Opens whatever server tcp->address names at that moment; used for the first server, a reopen and
// each later server.
void StartOpen(DirectoryData* d) {
    d->socket->OpenAndAuthenticate(true, d->timeout, true,
                                   CompletionContainer<Socket::OpenResult>(
                                       new CompletionWithContents<Socket::OpenResult, DirectoryData*>(OnOpened, d,
                                                                                                      true)));
}

// Drops what belongs to the server just tried and turns to the next. The status is left alone on
// purpose: if the list is used up, the last failure becomes the result.
void NextServer(DirectoryData* d) {
    d->pending.clear();
    d->pieces = 0;
    d->reopens = 0;
    if (++d->currentServer >= d->servers.size()) return Finish(d);
    d->socket->Close(0, false, {});
    // The next address is a different server, so the session is released as well; the reopen in
    // OnReply only closes the socket.
    d->socket->ReleaseSession();
    // Must be set before StartOpen, since the socket was built around this same TCPSocket.
    d->tcp->address = d->servers[d->currentServer];
    StartOpen(d);
}

// For a failure before there is a record: the caller's completion still runs, with the same status
// that is returned.
template <typename R>
int32_t EarlyFailure(int32_t status, const CompletionContainer<R>& c, R r) {
    r.status = status;
    r.server = EmptyDirAddress();
    c.Complete(r);
    return status;
}

void CompleteEarly(DirectoryData* d, int32_t status) {
    d->status = status;
    // Puts the index past the list so that the reported server is EmptyDirAddress.
    d->currentServer = d->servers.size();
    Finish(d);
}

}  // namespace

// Takes ownership of the record whatever happens. An asynchronous call returns SOCK_STARTED and
// reports through the completion; a blocking one returns the final status after the completion has
// run. A request turned down early does both at once in either mode: it runs the completion and
// returns the error.
int32_t RunDirectoryRequest(DirectoryData* d, const Identity* identity) {
    std::unique_ptr<DirectoryData> owned(d);
    if (d->acceptedServerOut) *d->acceptedServerOut = EmptyDirAddress();
    // Without a server there is nobody to ask, and an entity or find request with no getFlags is
    // refused before a socket is made.
    if (d->servers.empty() || ((d->operation == DIR_OP_GET_ENTITY || d->operation == DIR_OP_FIND) && d->getFlags == 0)) {
        CompleteEarly(d, DIR_BAD_REQUEST);
        return DIR_BAD_REQUEST;
    }
    if (d->operation > DIR_OP_FIND) {
        CompleteEarly(d, DIR_BAD_REQUEST);
        return DIR_BAD_REQUEST;
    }
    d->tcp = new (std::nothrow) TCPSocket(&d->servers[0]);
    if (d->tcp) d->socket.reset(new (std::nothrow) AuthSocket(identity, d->tcp, true, 4, true, true, false, true,
                                                              false, 1800, false));
    if (!d->socket) {
        // Without an AuthSocket nothing else holds the TCPSocket, so it is freed here; when the
        // TCPSocket itself could not be made, this deletes null, which does nothing.
        delete d->tcp;
        d->tcp = nullptr;
        CompleteEarly(d, SOCK_OUT_OF_MEMORY);
        return SOCK_OUT_OF_MEMORY;
    }
    // A negative timeout selects the default. The value applies to each open, send and receive
    // separately, so the whole request may take several times as long.
    if (d->timeout < 0) d->timeout = DIR_STEP_TIMEOUT_MS;
    d->status = SOCK_TIMED_OUT;
    d->currentServer = 0;
    // Copied because an asynchronous record may already be deleted when the block below ends.
    const bool async = d->async;
    // From here the handlers free an asynchronous record, and the end of this function frees a
    // blocking one.
    owned.release();
    {
        // Holds the record while StartOpen runs; without it, an open that completes at once could
        // finish and free the record under this call.
        InHandler in(d);
        StartOpen(d);
    }
    if (async) return SOCK_STARTED;
    SocketEngine* e = GetWinsock();
    if (e)
        WaitForOperation(*e, d->doneEvent);
    else
        d->doneEvent.Wait();
    // Read before the record is deleted.
    const int32_t status = d->status;
    delete d;
    return status;
}

namespace {

// Makes a record with the fields common to the operations, or null when out of memory. The server
// addresses are copied, but accepted is kept as a pointer and written at the end, so for an
// asynchronous call it must stay valid until the completion runs. Null servers leave the list
// empty, which RunDirectoryRequest answers with DIR_BAD_REQUEST.
DirectoryData* NewRecord(uint32_t op, uint32_t kind, bool service, const IPSocket::Address* servers, uint32_t count,
                         IPSocket::Address* accepted, const std::u16string& path, int32_t timeout, bool async) {
    auto* d = new (std::nothrow) DirectoryData;
    if (!d) return nullptr;
    d->operation = op;
    d->resultKind = kind;
    d->isService = service;
    d->path = path;
    d->timeout = timeout;
    d->async = async;
    d->acceptedServerOut = accepted;
    if (servers)
        for (uint32_t i = 0; i < count; ++i) d->servers.push_back(servers[i]);
    return d;
}

// The address is stored as raw bytes with its length, so zero bytes inside it are kept. A null
// pointer or zero length leaves it empty.
void ServiceKey(DirectoryData* d, const std::u16string& name, const uint8_t* address, uint16_t length) {
    d->name = name;
    if (address && length) d->netAddress.assign(reinterpret_cast<const char*>(address), length);
}

}  // namespace

// Returns from the function that uses it and expects that function to have a parameter named
// acceptedServer. The completion runs here too, so a caller waiting on it is not left hanging.
#define DIR_RECORD_OR_FAIL(d, container, Result)                                         \
    if (!(d)) {                                                                         \
        if (acceptedServer) *acceptedServer = EmptyDirAddress();                        \
        return EarlyFailure<Result>(SOCK_OUT_OF_MEMORY, container, Result{});           \
    }

// Shows the pattern of the functions below: make the record, set the key, copy in the operation's
// own fields and the completion, then run it.
int32_t AddService(const Identity* identity, const IPSocket::Address* servers, uint32_t serverCount,
                   IPSocket::Address* acceptedServer, const std::u16string& path, const std::u16string& name,
                   const std::u16string& displayName, const uint8_t* netAddress, uint16_t netAddressLength,
                   uint32_t lifespan, bool displayNameFlag, bool serviceOption,
                   const QELDir::DataObjectSet& dataObjects, int32_t timeout, bool async,
                   const CompletionContainer<DirResult>& completion) {
    DirectoryData* d = NewRecord(DIR_OP_ADD, DIR_KIND_STATUS, true, servers, serverCount, acceptedServer, path,
                                 timeout, async);
    DIR_RECORD_OR_FAIL(d, completion, DirResult)
    ServiceKey(d, name, netAddress, netAddressLength);
    d->displayName = displayName;
    d->lifespan = lifespan;
    d->displayNameFlag = displayNameFlag;
    d->serviceOption = serviceOption;
    d->dataObjects = dataObjects;
    // The copy shares the caller's event but does not own the completion object, so in an
    // asynchronous call that object must live until it has run.
    d->statusDone = completion;
    return RunDirectoryRequest(d, identity);
}

// The key is all a removal needs: path, name and network address.
int32_t RemoveService(const Identity* identity, const IPSocket::Address* servers, uint32_t serverCount,
                      IPSocket::Address* acceptedServer, const std::u16string& path, const std::u16string& name,
                      const uint8_t* netAddress, uint16_t netAddressLength, int32_t timeout, bool async,
                      const CompletionContainer<DirResult>& completion) {
    DirectoryData* d = NewRecord(DIR_OP_REMOVE, DIR_KIND_STATUS, true, servers, serverCount, acceptedServer, path,
                                 timeout, async);
    DIR_RECORD_OR_FAIL(d, completion, DirResult)
    ServiceKey(d, name, netAddress, netAddressLength);
    d->statusDone = completion;
    return RunDirectoryRequest(d, identity);
}

int32_t RenewService(const Identity* identity, const IPSocket::Address* servers, uint32_t serverCount,
                     IPSocket::Address* acceptedServer, const std::u16string& path, const std::u16string& name,
                     const uint8_t* netAddress, uint16_t netAddressLength, uint32_t lifespan, int32_t timeout,
                     bool async, const CompletionContainer<DirResult>& completion) {
    DirectoryData* d = NewRecord(DIR_OP_RENEW, DIR_KIND_STATUS, true, servers, serverCount, acceptedServer, path,
                                 timeout, async);
    DIR_RECORD_OR_FAIL(d, completion, DirResult)
    ServiceKey(d, name, netAddress, netAddressLength);
    // The only field a renewal sends besides the key.
    d->lifespan = lifespan;
    d->statusDone = completion;
    return RunDirectoryRequest(d, identity);
}

int32_t SetServiceDataObjects(const Identity* identity, const IPSocket::Address* servers, uint32_t serverCount,
                              IPSocket::Address* acceptedServer, const std::u16string& path, const std::u16string& name,
                              const uint8_t* netAddress, uint16_t netAddressLength,
                              const QELDir::DataObjectSet& dataObjects, uint32_t setMode, int32_t timeout, bool async,
                              const CompletionContainer<DirResult>& completion) {
    DirectoryData* d = NewRecord(DIR_OP_SET_OBJECTS, DIR_KIND_STATUS, true, servers, serverCount, acceptedServer,
                                 path, timeout, async);
    DIR_RECORD_OR_FAIL(d, completion, DirResult)
    ServiceKey(d, name, netAddress, netAddressLength);
    d->dataObjects = dataObjects;
    // Only the low byte reaches the server, as BuildRequest narrows it.
    d->setMode = setMode;
    d->statusDone = completion;
    return RunDirectoryRequest(d, identity);
}

// Asks for a directory by path, so no service key is set. An asynchronous caller must keep
// entities and callbackUser valid until the completion has run, because both are used only when
// the last piece has arrived.
int32_t GetDirectory(const Identity* identity, const IPSocket::Address* servers, uint32_t serverCount,
                     IPSocket::Address* acceptedServer, const std::u16string& path, std::list<DirEntity>* entities,
                     uint32_t getFlags, const QELDir::DataObjectSet& dataTypes, DirEntityCallback entityCallback,
                     void* callbackUser, int32_t timeout, bool async,
                     const CompletionContainer<DirEntityListResult>& completion) {
    DirectoryData* d = NewRecord(DIR_OP_GET_ENTITY, DIR_KIND_LIST, false, servers, serverCount, acceptedServer, path,
                                 timeout, async);
    DIR_RECORD_OR_FAIL(d, completion, DirEntityListResult)
    if (entities) d->entityList = entities;
    d->getFlags = getFlags;
    d->dataObjects = dataTypes;
    d->entityCallback = entityCallback;
    d->callbackUser = callbackUser;
    d->listDone = completion;
    return RunDirectoryRequest(d, identity);
}

// Asks for one service. The entity is written only after a reply with status 0; on failure the
// result carries the status and the entity holds nothing new.
int32_t GetService(const Identity* identity, const IPSocket::Address* servers, uint32_t serverCount,
                   IPSocket::Address* acceptedServer, const std::u16string& path, const std::u16string& name,
                   const uint8_t* netAddress, uint16_t netAddressLength, DirEntity* entity, uint32_t getFlags,
                   const QELDir::DataObjectSet& dataTypes, int32_t timeout, bool async,
                   const CompletionContainer<DirEntityResult>& completion) {
    DirectoryData* d = NewRecord(DIR_OP_GET_ENTITY, DIR_KIND_ENTITY, true, servers, serverCount, acceptedServer, path,
                                 timeout, async);
    DIR_RECORD_OR_FAIL(d, completion, DirEntityResult)
    ServiceKey(d, name, netAddress, netAddressLength);
    if (entity) d->entityOut = entity;
    d->getFlags = getFlags;
    d->dataObjects = dataTypes;
    d->entityDone = completion;
    return RunDirectoryRequest(d, identity);
}

int32_t GetServiceWithCallback(const Identity* identity, const IPSocket::Address* servers, uint32_t serverCount,
                               IPSocket::Address* acceptedServer, const std::u16string& path,
                               const std::u16string& name, const uint8_t* netAddress, uint16_t netAddressLength,
                               DirEntity* entity, uint32_t getFlags, const QELDir::DataObjectSet& dataTypes,
                               int32_t timeout, bool async, void (*callback)(DirEntityResult, void*), void* user) {
    // Deletes itself after its one run. That also holds when the request fails early, since those
    // paths run the completion as well.
    auto* c = new CompletionWithContents<DirEntityResult, void*>(callback, user, true);
    CompletionContainer<DirEntityResult> container(c);
    container.SignalWhenComplete();
    return GetService(identity, servers, serverCount, acceptedServer, path, name, netAddress, netAddressLength, entity,
                      getFlags, dataTypes, timeout, async, container);
}

// Removes the entry whose network address is the 6-byte form of entryAddress. One server is asked
// and no accepted server is reported; a null server is answered with DIR_BAD_REQUEST.
int32_t RemoveServiceAtAddress(const Identity* identity, const IPSocket::Address* server, const std::u16string& path,
                               const std::u16string& name, const IPSocket::Address& entryAddress, int32_t timeout,
                               bool async, const CompletionContainer<DirResult>& completion) {
    // A local buffer is enough even for an asynchronous call, because ServiceKey copies the bytes
    // before this function returns.
    uint8_t six[6];
    entryAddress.GetNetAddress6(six);
    return RemoveService(identity, server, 1, nullptr, path, name, six, 6, timeout, async, completion);
}

// Uses the same 6-byte key as RemoveServiceAtAddress, so both address the same entry when given
// the same path, name and address.
int32_t SetServiceDataObjectsAtAddress(const Identity* identity, const IPSocket::Address* server,
                                       const std::u16string& path, const std::u16string& name,
                                       const IPSocket::Address& entryAddress, const QELDir::DataObjectSet& dataObjects,
                                       uint32_t setMode, int32_t timeout, bool async,
                                       const CompletionContainer<DirResult>& completion) {
    uint8_t six[6];
    entryAddress.GetNetAddress6(six);
    return SetServiceDataObjects(identity, server, 1, nullptr, path, name, six, 6, dataObjects, setMode, timeout,
                                 async, completion);
}

}  // namespace QELAPI
