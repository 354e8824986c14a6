// Runs the directory client's calls against directory servers.
#include "BoreaApi/ClientKit.h"
#include "BoreaApi/DirectoryClient.h"
#include "os/Services.h"
#include "os/SocketTable.h"
#include "tools/kit/DirServer.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace QELAPI;

namespace {

// What a listing shows: names, display names, addresses and every data object.
constexpr uint32_t kShowFlags =
    QELDir::GF_LISTING | QELDir::GF_OBJECT_TYPES | QELDir::GF_OBJECT_DATA;

// Leaves the exit code to the caller, since asking for help ends with 0 and a wrong command line
// with 2.
void Usage() {
    std::printf(
        "usage: trelk_dirtool [-s HOST:PORT]... [-t MS] COMMAND ARGS\n"
        "  add PATH NAME ADDRESS DISPLAYNAME [LIFESPAN_S] [INFO]  register a service (INFO: its \"ServiceInfo\")\n"
        "  remove PATH NAME ADDRESS                              remove it\n"
        "  renew PATH NAME ADDRESS LIFESPAN_S                    renew it\n"
        "  setinfo PATH NAME ADDRESS INFO                        set its \"ServiceInfo\" data object\n"
        "  list PATH                                             list a folder with the data objects\n"
        "  get PATH NAME ADDRESS                                 show one service\n"
        "ADDRESS is the service's HOST:PORT; servers default to 127.0.0.1:27000, tried in order.\n");
}

// Quotes data made up of printable characters and shows anything else as hex with its length: the
// bytes 01 and ff become 01ff (2 bytes). Empty data counts as printable and shows as a pair of
// quotes. The loops use unsigned char because isprint is undefined for negative values.
std::string Show(const std::string& data) {
    bool printable = true;
    for (unsigned char c : data) printable = printable && (std::isprint(c) != 0);
    if (printable) return "\"" + data + "\"";
    std::string hex;
    char b[4];
    for (unsigned char c : data) {
        std::snprintf(b, sizeof b, "%02x", c);
        hex += b;
    }
    return hex + " (" + std::to_string(data.size()) + " bytes)";
}

void Print(const DirEntity& e) {
    std::string address = "-";
    if (e.netAddress.size() == 6) {
        const auto* a = reinterpret_cast<const uint8_t*>(e.netAddress.data());
        address = std::to_string(a[2]) + "." + std::to_string(a[3]) + "." + std::to_string(a[4]) + "." +
                  std::to_string(a[5]) + ":" + std::to_string((a[0] << 8) | a[1]);
    }
    // A kind of zero would put a null character into the output, so it shows as a question mark.
    std::printf("%c %s", e.kind ? e.kind : '?', tools::Narrow(e.name).c_str());
    if (e.kind == QELDir::KIND_SERVICE)
        std::printf("  \"%s\"  at %s", tools::Narrow(e.displayName).c_str(), address.c_str());
    std::printf("\n");
    for (const auto& o : e.dataObjects) std::printf("    %s = %s\n", o.GetType().c_str(), Show(o.GetData()).c_str());
}

// Codes without a text of their own read as failed; main prints the number beside the text, so
// they can still be told apart.
const char* StatusText(int32_t s) {
    switch (s) {
        case 0: return "ok";
        case 100008: return "connection refused";
        case 100009: return "timed out";
        case 100011: return "connection closed";
        case 100012: return "bad reply";
        case 100014: return "bad request";
        case -2: return "no such entry";
        case -3: return "no such folder";
        default: return "failed";
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before any address is read: reading one starts the kit on this table.
    os::PosixSocketTable table;
    os::GetServices().sockets = &table;
    std::vector<IPSocket::Address> servers;
    int32_t timeout = 5000;
    int i = 1;
    // Options end at the first argument without a leading dash, which is the command, so later
    // arguments belong to it even if they start with a dash. An option missing its value ends in
    // the usage text and exit code 2.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "-s") == 0 && i + 1 < argc) {
            servers.emplace_back(std::string(argv[++i]));
        } else if (std::strcmp(argv[i], "-t") == 0 && i + 1 < argc) {
            timeout = static_cast<int32_t>(std::strtol(argv[++i], nullptr, 10));
        } else {
            Usage();
            return std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    if (i >= argc) {
        Usage();
        return 2;
    }
    if (servers.empty()) servers.emplace_back(std::string("127.0.0.1:27000"));
    const std::string cmd = argv[i++];
    // Holds only what follows the command, so a[0] is PATH for each of them.
    std::vector<std::string> a(argv + i, argv + argc);
    // Prints the usage when arguments are missing and returns false, which lets the chain below
    // fall through to its last branch and exit with 2.
    auto need = [&](size_t n) {
        if (a.size() >= n) return true;
        Usage();
        return false;
    };
    IPSocket::Address accepted;
    // Points into the vector's storage, so no server may be added from here on: growth could move
    // the elements and leave this pointer dangling.
    const auto* list = servers.data();
    const auto count = static_cast<uint32_t>(servers.size());
    int32_t status = 0;
    // Data objects only travel for types the query names.
    QELDir::DataObjectSet wanted{QELCommon::DataObject("ServiceInfo", "")};
    auto entryAddress = [&](const std::string& text, uint8_t six[6]) { IPSocket::Address(text).GetNetAddress6(six); };
    uint8_t six[6];
    if (cmd == "add" && need(4)) {
        entryAddress(a[2], six);
        QELDir::DataObjectSet objects;
        // The optional arguments go by position, so INFO can be given only together with
        // LIFESPAN_S. With neither, the lifespan is 300 s and the set of objects is empty.
        if (a.size() > 5) objects.insert(QELCommon::DataObject("ServiceInfo", a[5]));
        const uint32_t lifespan = a.size() > 4 ? static_cast<uint32_t>(std::strtoul(a[4].c_str(), nullptr, 10)) : 300;
        status = AddService(nullptr, list, count, &accepted, tools::Wide(a[0]), tools::Wide(a[1]), tools::Wide(a[3]),
                            six, 6, lifespan, true, false, objects, timeout, false, {});
    } else if (cmd == "remove" && need(3)) {
        entryAddress(a[2], six);
        status = RemoveService(nullptr, list, count, &accepted, tools::Wide(a[0]), tools::Wide(a[1]), six, 6, timeout,
                               false, {});
    } else if (cmd == "renew" && need(4)) {
        entryAddress(a[2], six);
        status = RenewService(nullptr, list, count, &accepted, tools::Wide(a[0]), tools::Wide(a[1]), six, 6,
                              static_cast<uint32_t>(std::strtoul(a[3].c_str(), nullptr, 10)), timeout, false, {});
    } else if (cmd == "setinfo" && need(4)) {
        entryAddress(a[2], six);
        QELDir::DataObjectSet objects{QELCommon::DataObject("ServiceInfo", a[3])};
        status = SetServiceDataObjects(nullptr, list, count, &accepted, tools::Wide(a[0]), tools::Wide(a[1]), six, 6,
                                       objects, 0, timeout, false, {});
    } else if (cmd == "list" && need(1)) {
        std::list<DirEntity> entities;
        status = GetDirectory(nullptr, list, count, &accepted, tools::Wide(a[0]), &entities,
                              kShowFlags,
                              wanted, nullptr, nullptr, timeout, false, {});
        // Entries are printed only on success; the status line at the end appears either way.
        if (status == 0) {
            std::printf("%s: %zu entries\n", a[0].c_str(), entities.size());
            for (const auto& e : entities) Print(e);
        }
    } else if (cmd == "get" && need(3)) {
        entryAddress(a[2], six);
        DirEntity e;
        status = GetService(nullptr, list, count, &accepted, tools::Wide(a[0]), tools::Wide(a[1]), six, 6, &e,
                            kShowFlags,
                            wanted, timeout, false, {});
        if (status == 0) Print(e);
    } else {
        if (a.size() < 1 || (cmd != "add" && cmd != "remove" && cmd != "renew" && cmd != "setinfo" && cmd != "list" &&
                             cmd != "get"))
            Usage();
        // Needed here too, because the server list has at least one address by now and reading it
        // started the kit.
        ShutdownClientKit();
        return 2;
    }
    // The first part of the IP sits in the lowest byte: 0x0100007F prints as 127.0.0.1. The value
    // 0xFFFFFFFF is taken to mean that no server answered, and the address is then left out.
    const uint32_t ip = accepted.GetIPNetOrder();
    std::printf("status %d (%s)", status, StatusText(status));
    if (ip != 0xFFFFFFFFu)
        std::printf(", answered by %u.%u.%u.%u:%u", ip & 0xFF, (ip >> 8) & 0xFF, (ip >> 16) & 0xFF, ip >> 24,
                    accepted.GetPort());
    std::printf("\n");
    // The kit is shut down while its socket table is still installed. The pointer is cleared next,
    // before the local table it refers to is destroyed.
    ShutdownClientKit();
    os::GetServices().sockets = nullptr;
    return status == 0 ? 0 : 1;
}
