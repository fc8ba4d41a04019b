/*
 * Builds the table of attacks that the follower tests run against FakeFldigi, each pairing an
 * answer function that replaces the peer's reply with the pane text added meanwhile, the state the
 * follower must reach and a fragment its reason must contain. Most answers ignore the call and
 * write a crafted HTTP response to the socket. onText aims an attack at text.get_rx alone and
 * gives other methods the honest body under a bare status line. Endless and Trickle keep writing
 * after they return, driven by signals and a timer tied to the socket, so they end with it.
 */
#pragma once
// What a hostile program on the fldigi address may answer, each attack as FakeFldigi's
// answerInstead, and what the follower must make of it. The sizes are scaled down for the tests;
// bench/hostile_fldigi_benchmark.cpp runs the same attacks for minutes at full size.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>

#include "live/pane_follower.h"

namespace kestrin::live::test {

using Answer = std::function<void(QTcpSocket*, const QString& method, const QByteArray& honest)>;

// The test uses name as its row label and indexes this list by position in a fresh call, which
// works because every call builds the same entries in the same order; an empty answer leaves
// FakeFldigi's honest reply in place.
struct HostileAnswer {
    const char* name;
    Answer answer;
    // What the pane gains once the attack starts (an honest peer's text may come with it).
    QByteArray paneGrowth;
    PaneFollower::State state;  // what the follower then says
    const char* reason;         // a part of its reason
};

// Writes `head`, then `filler` again and again as fast as the peer reads it, up to `total` bytes.
inline void Endless(QTcpSocket* socket, const QByteArray& head, const QByteArray& filler,
                    qint64 total) {
    // head counts toward total, so with a 50-byte head, 64 KiB filler and a 4 MiB total, 64 chunks
    // go out and the total is passed by 50 bytes; it can be exceeded by up to one filler.
    socket->write(head);
    auto written = std::make_shared<qint64>(head.size());
    auto more = [socket, filler, total, written] {
        // At most four 64 KiB chunks wait in the socket's queue (writes at 0, 64, 128 and 192 KiB
        // queued), so memory stays bounded while the peer reads slowly.
        while (socket->bytesToWrite() < 256 * 1024 && *written < total) {
            socket->write(filler);
            *written += filler.size();
        }
    };
    // Each bytesWritten refills the queue; the connection has the socket as context, so it goes
    // when the socket does.
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

// A header that arrives one byte at a time, never ending.
inline void Trickle(QTcpSocket* socket) {
    // The status line is complete but the X-Pad header gains one byte every 20 ms and never ends,
    // so the follower sees no whole answer; the expected state is NotAnswering, and the empty
    // reason fragment matches any reason.
    socket->write("HTTP/1.1 200 OK\r\nX-Pad: ");
    auto* timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write("a"); });
    timer->start(20);
}

// head must end in a line break, since the length header is appended directly after it.
inline QByteArray Http(const QByteArray& head, const QByteArray& body) {
    return head + "Content-length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Entity b refers to a 4000-byte entity 100 times and the string refers to b 100 times, so
// expansion would reach 40,000,000 bytes from a document of about five kilobytes.
inline QByteArray EntityBomb() {
    QByteArray entities = "<!ENTITY a \"" + QByteArray(4000, 'x') + "\">";
    entities += "<!ENTITY b \"" + QByteArray("&a;").repeated(100) + "\">";
    return "<?xml version=\"1.0\"?><!DOCTYPE methodResponse [" + entities +
           "]><methodResponse><params><param><value><string>" + QByteArray("&b;").repeated(100) +
           "</string></value></param></params></methodResponse>";
}

// `scale` multiplies the bytes the endless attacks offer; 1 in the tests.
inline QList<HostileAnswer> HostileAnswers(qint64 scale = 1) {
    using State = PaneFollower::State;
    // Carries no blank line, so each attack adds its own headers and the end of the header block.
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
    // 4 MiB per endless attack at scale 1.
    const qint64 endless = scale * 4 * 1024 * 1024;
    const QByteArray frame = "S1 5A 8C 8B 8D\n";
    auto onText = [](Answer hostile) {
        return [hostile](QTcpSocket* socket, const QString& method, const QByteArray& honest) {
            if (method == u"text.get_rx") return hostile(socket, method, honest);
            socket->write(Http("HTTP/1.1 200 OK\r\n", honest));
        };
    };
    // The last entry has no answer of its own, so FakeFldigi answers honestly; its 64 KiB of 'x'
    // must stop the follower before any of it is passed on.
    return {
        {"entities declared in a DTD",
         [](QTcpSocket* socket, const QString&, const QByteArray&) {
             socket->write(Http("HTTP/1.1 200 OK\r\n", EntityBomb()));
         },
         frame, State::Unreadable, "a DTD"},
        {"a Content-Length far beyond an answer",
         [ok, endless](QTcpSocket* socket, const QString&, const QByteArray&) {
             // Claims 1,500,000,000 bytes but sends only about endless bytes of filler.
             Endless(socket, ok + "Content-Length: 1500000000\r\n\r\n", QByteArray(65536, 'x'),
                     endless);
         },
         frame, State::Unreadable, "more than the"},
        {"an endless answer without a length",
         [ok, endless](QTcpSocket* socket, const QString&, const QByteArray&) {
             Endless(socket,
                     ok + "\r\n<?xml version=\"1.0\"?><methodResponse><params><param>"
                          "<value><string>",
                     QByteArray(65536, 'x'), endless);
         },
         frame, State::Unreadable, "an answer longer than"},
        {"an endless chunked answer",
         [ok, endless](QTcpSocket* socket, const QString&, const QByteArray&) {
             // The chunk size 10000 is hexadecimal for 65536, matching each filler's length.
             Endless(socket, ok + "Transfer-Encoding: chunked\r\n\r\n",
                     "10000\r\n" + QByteArray(65536, 'x') + "\r\n", endless);
         },
         frame, State::Unreadable, "chunked"},
        {"an endless status line",
         [endless](QTcpSocket* socket, const QString&, const QByteArray&) {
             Endless(socket, "HTTP/1.1 200 ", QByteArray(65536, 'x'), endless);
         },
         frame, State::Unreadable, "status line longer than"},
        {"an endless header line",
         [ok, endless](QTcpSocket* socket, const QString&, const QByteArray&) {
             Endless(socket, ok + "X-Pad: ", QByteArray(65536, 'x'), endless);
         },
         frame, State::Unreadable, "header line longer than"},
        {"endless header lines",
         [ok, endless](QTcpSocket* socket, const QString&, const QByteArray&) {
             Endless(socket, ok, QByteArray("X-Pad: xxxxxxxx\r\n").repeated(4096), endless);
         },
         frame, State::Unreadable, "headers longer than"},
        {"a header that never ends, a byte at a time",
         [](QTcpSocket* socket, const QString&, const QByteArray&) { Trickle(socket); }, frame,
         State::NotAnswering, ""},
        {"a redirect to another host",
         [](QTcpSocket* socket, const QString&, const QByteArray&) {
             // The expected reason quotes the status and the Location value verbatim.
             socket->write(Http(
                 "HTTP/1.1 307 Temporary Redirect\r\nLocation: http://10.1.2.3:7362/RPC2\r\n", {}));
         },
         frame, State::Unreadable, "307 Temporary Redirect to http://10.1.2.3:7362/RPC2"},
        {"a new cookie with every answer",
         [cookies = std::make_shared<int>(0)](QTcpSocket* socket, const QString&,
                                              const QByteArray& honest) {
             // The counter is shared by every copy of the lambda, so each answer sets a
             // differently named cookie of about 900 bytes; FakeFldigi records a violation if any
             // cookie header is sent back.
             socket->write(Http("HTTP/1.1 200 OK\r\nSet-Cookie: c" +
                                    QByteArray::number(++*cookies) + "=" + QByteArray(900, 'x') +
                                    "\r\n",
                                honest));
         },
         frame, State::Answering, ""},
        {"text answered with a huge fault",
         onText([](QTcpSocket* socket, const QString&, const QByteArray&) {
             socket->write(Http("HTTP/1.1 200 OK\r\n",
                                "<?xml version=\"1.0\"?><methodResponse><fault><value><struct>"
                                "<member><name>faultString</name><value>no pane" +
                                    QByteArray(100000, 'y') +
                                    "</value></member></struct></value></fault>"
                                    "</methodResponse>"));
         }),
         frame, State::Unreadable, "an answer of"},
        {"text answered with a long fault",
         onText([](QTcpSocket* socket, const QString&, const QByteArray&) {
             // &#10; is a character reference for a line break; the expected reason has '?' where
             // it stood.
             socket->write(Http("HTTP/1.1 200 OK\r\n",
                                "<?xml version=\"1.0\"?><methodResponse><fault><value><struct>"
                                "<member><name>faultString</name><value>no pane&#10;" +
                                    QByteArray(1000, 'y') +
                                    "</value></member></struct></value></fault>"
                                    "</methodResponse>"));
         }),
         frame, State::Unreadable, "a fault (no pane?yyy"},
        {"more text than asked for",
         onText([](QTcpSocket* socket, const QString&, const QByteArray&) {
             // Decodes to 3000 bytes of 'x', and the test checks no 'x' is ever passed on.
             socket->write(Http("HTTP/1.1 200 OK\r\n",
                                "<?xml version=\"1.0\"?><methodResponse><params><param><value>"
                                "<base64>" +
                                    QByteArray(3000, 'x').toBase64() +
                                    "</base64></value></param></params></methodResponse>"));
         }),
         frame, State::Unreadable, "were asked for"},
        {"a length beyond what get_rx can ask",
         [](QTcpSocket* socket, const QString&, const QByteArray&) {
             // 1099511627776 is 2 to the 40th, sent as an i8.
             socket->write(Http("HTTP/1.1 200 OK\r\n",
                                "<?xml version=\"1.0\"?><methodResponse><params><param><value>"
                                "<i8>1099511627776</i8></value></param></params>"
                                "</methodResponse>"));
         },
         frame, State::Unreadable, "a length of 1099511627776 bytes"},
        // The attacks above answer in place of fldigi; this one is a pane that grows faster than
        // CW can, answered honestly.
        {"a pane growing faster than CW",
         {},
         QByteArray(64 * 1024, 'x'),
         State::Stopped,
         "more than CW carries"},
    };
}

}  // namespace kestrin::live::test
