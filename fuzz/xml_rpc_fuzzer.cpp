// Reading an answer from whatever sits at fldigi's port: any bytes give one of the three kinds,
// never a crash, a hang or unbounded recursion.
#include <cstdint>
#include <cstdlib>

#include "live/xml_rpc.h"

using namespace kestrin::live;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView body(data, static_cast<qsizetype>(size));
    const XmlRpcAnswer answer = ReadXmlRpcAnswer(body);
    switch (answer.kind) {
        case XmlRpcAnswer::Kind::Value:
            if (!answer.error.isEmpty()) std::abort();
            break;
        case XmlRpcAnswer::Kind::Fault:
            if (answer.value.typeId() != QMetaType::QVariantMap) std::abort();
            break;
        case XmlRpcAnswer::Kind::Malformed:
            if (answer.error.isEmpty() || answer.value.isValid()) std::abort();
            break;
    }
    // The same bytes read the same way twice: no state is kept between answers.
    if (ReadXmlRpcAnswer(body).kind != answer.kind) std::abort();
    return 0;
}
