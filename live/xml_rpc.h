#pragma once
// The little of XML-RPC that following fldigi needs: a method call with plain parameters, and
// the reading of an answer, which may come from a program in any state.

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace kestrin::live {

// A call of `method` with parameters of type int, bool, double or QString (as <i4>, <boolean>,
// <double> and <string>); any other type is sent as its string form.
QByteArray XmlRpcCall(const QString& method, const QVariantList& params);

struct XmlRpcAnswer {
    enum class Kind { Value, Fault, Malformed };
    Kind kind = Kind::Malformed;
    // Value: qint64 for <i4>, <int> and <i8>; bool; double; QString for <string>, an untyped
    // value and <dateTime.iso8601>; QByteArray for <base64>; QVariantList for <array>;
    // QVariantMap for <struct>; a null QVariant for <nil/>.
    QVariant value;
    QString error;  // Fault: fldigi's faultString; Malformed: what was wrong

    bool ok() const { return kind == Kind::Value; }
};

// Reads a whole methodResponse. Anything that is not one well-formed answer with exactly one
// value, or a fault, is Malformed: truncated or extra content, an unknown type, a number that
// does not fit, values nested deeper than MaxNesting, a DTD.
XmlRpcAnswer ReadXmlRpcAnswer(QByteArrayView body);

inline constexpr int MaxNesting = 32;

}  // namespace kestrin::live
