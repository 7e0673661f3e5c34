/*
 * Finds the RFCOMM channel of a Bluetooth device's serial-port service by asking the device's SDP
 * server, then connects a stream socket to that channel. The connect blocks; once it succeeds, the
 * socket is made non-blocking and returned as a file descriptor, with -1 for any failure.
 */
#include "platform/BlueZ.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/rfcomm.h>
#include <bluetooth/sdp.h>
#include <bluetooth/sdp_lib.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The RFCOMM channel of the device's serial-port service, 0 when it has none.
std::uint8_t SerialPortChannel(const bdaddr_t& device) {
    bdaddr_t any{};
    sdp_session_t* session = sdp_connect(&any, &device, SDP_RETRY_IF_BUSY);
    if (!session)
        return 0;
    uuid_t serialPort;
    sdp_uuid16_create(&serialPort, SERIAL_PORT_SVCLASS_ID);
    sdp_list_t* search = sdp_list_append(nullptr, &serialPort);
    // Asks for the whole attribute range so that each record comes back with its protocol
    // descriptor list.
    std::uint32_t range = 0x0000ffff;
    sdp_list_t* attributes = sdp_list_append(nullptr, &range);
    sdp_list_t* records = nullptr;
    std::uint8_t channel = 0;
    if (sdp_service_search_attr_req(session, search, SDP_ATTR_REQ_RANGE, attributes, &records) == 0) {
        for (sdp_list_t* r = records; r; r = r->next) {
            auto* record = static_cast<sdp_record_t*>(r->data);
            sdp_list_t* protocols = nullptr;
            // Only the first record that yields a usable channel is used; later records are still
            // walked so that each one is freed.
            if (channel == 0 && sdp_get_access_protos(record, &protocols) == 0) {
                const int port = sdp_get_proto_port(protocols, RFCOMM_UUID);
                // RFCOMM channels run from 1 to 30, so a port outside that range leaves the
                // channel at 0 and the search goes on.
                if (port > 0 && port <= 30)
                    channel = static_cast<std::uint8_t>(port);
                // The access-protocol list is a list of lists: each inner list is freed before the
                // outer one.
                for (sdp_list_t* p = protocols; p; p = p->next)
                    sdp_list_free(static_cast<sdp_list_t*>(p->data), nullptr);
                sdp_list_free(protocols, nullptr);
            }
            sdp_record_free(record);
        }
        sdp_list_free(records, nullptr);
    }
    // The search and attribute lists and the session are released whether or not the search
    // succeeded.
    sdp_list_free(search, nullptr);
    sdp_list_free(attributes, nullptr);
    sdp_close(session);
    return channel;
}

} // namespace

namespace Platform {

int ConnectRfcommSerialPort(const UnicodeString& address) {
    const QByteArray text = address.toLatin1();
    bdaddr_t device{};
    // The text must have the form of a Bluetooth address before it is parsed.
    if (bachk(text.constData()) != 0 || str2ba(text.constData(), &device) != 0)
        return -1;
    const std::uint8_t channel = SerialPortChannel(device);
    // A device without a serial-port service gives -1 before any socket is opened.
    if (channel == 0)
        return -1;
    const int socket = ::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_CLOEXEC, BTPROTO_RFCOMM);
    if (socket < 0)
        return -1;
    sockaddr_rc target{};
    target.rc_family = AF_BLUETOOTH;
    target.rc_bdaddr = device;
    target.rc_channel = channel;
    // Blocks until the device accepts or refuses; afterwards nothing waits.
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 ||
        ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK) != 0) {
        ::close(socket);
        // The socket is closed on failure, so the caller only ever holds a connected, non-blocking
        // descriptor.
        return -1;
    }
    return socket;
}

} // namespace Platform
