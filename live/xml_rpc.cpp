/*
 * Builds XML-RPC method calls and reads methodResponse answers into an XmlRpcAnswer. XmlRpcCall
 * writes each parameter through WriteParam. ReadXmlRpcAnswer hands the body to a one-use
 * AnswerReader. Its recursive descent (ReadAnswer, then ReadValue, ReadTyped and the struct, array
 * and base64 readers) pulls tokens from one QXmlStreamReader and demands the elements in exactly
 * their order. Every reader returns false at the first mismatch, and Fail keeps only that first
 * reason, so a Malformed answer names the innermost cause unless the XML parser itself reported an
 * error, which wins.
 */
#include "live/xml_rpc.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace kestrin::live {
namespace {

// Each parameter goes out as <param><value><type>…</type></value></param>, and the two end calls
// below close value and then param. The type comes from the QVariant's type id alone, so a qint64
// or a float falls to the default branch and is sent as a string.
void WriteParam(QXmlStreamWriter& xml, const QVariant& param) {
    xml.writeStartElement(QStringLiteral("param"));
    xml.writeStartElement(QStringLiteral("value"));
    switch (param.typeId()) {
        case QMetaType::Int:
            xml.writeTextElement(QStringLiteral("i4"), QString::number(param.toInt()));
            break;
        case QMetaType::Bool:
            xml.writeTextElement(QStringLiteral("boolean"),
                                 param.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
            break;
        case QMetaType::Double:
            // Seventeen significant digits let every double read back to the same value; for
            // example, 0.1 is written as 0.10000000000000001.
            xml.writeTextElement(QStringLiteral("double"),
                                 QString::number(param.toDouble(), 'g', 17));
            break;
        default:
            xml.writeTextElement(QStringLiteral("string"), param.toString());
    }
    xml.writeEndElement();
    xml.writeEndElement();
}

// Reads one answer token by token; the first fault found is kept as the reason.
class AnswerReader {
  public:
    explicit AnswerReader(QByteArrayView body) : xml_(body.toByteArray()) {}

    // A well-formed answer still becomes Malformed if anything but ignorable tokens follows
    // </methodResponse>. On any failure, whatever ReadAnswer filled in is dropped and only the
    // reason is kept.
    XmlRpcAnswer Read() {
        XmlRpcAnswer answer;
        if (ReadAnswer(answer) && AtEnd()) return answer;
        return XmlRpcAnswer{XmlRpcAnswer::Kind::Malformed, {}, Reason()};
    }

  private:
    // Returns false so that callers can write return Fail(...). Later failures raised while the
    // recursive readers unwind leave the first reason in place.
    bool Fail(const QString& why) {
        if (error_.isEmpty()) error_ = why;
        return false;
    }

    // A parser error, such as a truncated body, is reported ahead of error_. The fallback text
    // covers a false return that recorded no reason.
    QString Reason() const {
        if (xml_.hasError()) return xml_.errorString();
        return error_.isEmpty() ? QStringLiteral("not an XML-RPC answer") : error_;
    }

    // Comments, processing instructions and blanks between elements carry nothing.
    bool Ignorable() const {
        switch (xml_.tokenType()) {
            case QXmlStreamReader::StartDocument:
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                return true;
            case QXmlStreamReader::Characters:
                return xml_.isWhitespace();
            default:
                return false;
        }
    }

    // No answer has a DTD; one could declare entities that expand a short answer a
    // thousandfold, so reading stops at it, before any entity is used.
    QXmlStreamReader::TokenType NextToken() {
        do xml_.readNext();
        while (Ignorable());
        if (xml_.tokenType() == QXmlStreamReader::DTD) {
            Fail(QStringLiteral("a DTD"));
            return QXmlStreamReader::Invalid;
        }
        return xml_.tokenType();
    }

    // Reads the next significant token and checks both its kind and its name. For example, wanting
    // the end of fault and meeting <value> records "expected </fault>".
    bool Expect(QXmlStreamReader::TokenType type, QStringView name) {
        if (NextToken() == type && xml_.name() == name) return true;
        return Fail(
            QStringLiteral("expected <%1%2>")
                .arg(type == QXmlStreamReader::EndElement ? QStringLiteral("/") : QString(), name));
    }

    bool ReadAnswer(XmlRpcAnswer& answer) {
        if (!Expect(QXmlStreamReader::StartElement, u"methodResponse")) return false;
        // The element after the root decides the answer's kind, either <fault> or <params>. Text
        // or an end tag here means the answer holds no value.
        if (NextToken() != QXmlStreamReader::StartElement) return Fail(QStringLiteral("no value"));
        if (xml_.name() == u"fault") {
            QVariant fault;
            if (!Expect(QXmlStreamReader::StartElement, u"value") || !ReadValue(fault, 1))
                return false;
            // The fault's value must be a struct with a faultString member. The whole struct is
            // kept as the value, and its faultString becomes the error text.
            const QVariantMap members = fault.toMap();
            if (fault.typeId() != QMetaType::QVariantMap ||
                !members.contains(QStringLiteral("faultString")))
                return Fail(QStringLiteral("a fault without faultString"));
            answer = {XmlRpcAnswer::Kind::Fault, fault,
                      members.value(QStringLiteral("faultString")).toString()};
            return Expect(QXmlStreamReader::EndElement, u"fault") &&
                   Expect(QXmlStreamReader::EndElement, u"methodResponse");
        }
        // A success answer holds exactly one param, so a second <param> fails where </params> is
        // expected.
        if (xml_.name() != u"params") return Fail(QStringLiteral("expected <params>"));
        QVariant value;
        if (!Expect(QXmlStreamReader::StartElement, u"param") ||
            !Expect(QXmlStreamReader::StartElement, u"value") || !ReadValue(value, 1) ||
            !Expect(QXmlStreamReader::EndElement, u"param") ||
            !Expect(QXmlStreamReader::EndElement, u"params") ||
            !Expect(QXmlStreamReader::EndElement, u"methodResponse"))
            return false;
        answer = {XmlRpcAnswer::Kind::Value, value, {}};
        return true;
    }

    bool AtEnd() {
        if (NextToken() == QXmlStreamReader::EndDocument && !xml_.hasError()) return true;
        return Fail(QStringLiteral("content after the answer"));
    }

    // At <value>: an element naming the type, or text alone, which is a string.
    bool ReadValue(QVariant& value, int depth) {
        // The top-level value is depth 1, and each struct member or array item is one deeper. So
        // 32 levels read, and a 33rd fails before any further recursion, which bounds the stack
        // however deep the input nests.
        if (depth > MaxNesting) return Fail(QStringLiteral("values nested too deep"));
        QString text;
        // The loop calls readNext rather than NextToken because whitespace belongs to an untyped
        // string. Text pieces are appended, so a value split by a comment reads as one string:
        // <value>ab<!--x-->c</value> gives "abc".
        for (;;) {
            xml_.readNext();
            if (xml_.tokenType() == QXmlStreamReader::Characters) {
                text += xml_.text();
            } else if (xml_.tokenType() == QXmlStreamReader::EndElement) {
                value = text;
                return true;
            } else if (xml_.tokenType() == QXmlStreamReader::StartElement) {
                // Whitespace around a typed element is only layout, but any other text beside it
                // fails.
                if (!text.trimmed().isEmpty()) return Fail(QStringLiteral("text beside a type"));
                return ReadTyped(value, depth) && Expect(QXmlStreamReader::EndElement, u"value");
            } else if (!Ignorable()) {
                return Fail(QStringLiteral("a value without end"));
            }
        }
    }

    bool ReadTyped(QVariant& value, int depth) {
        const QString type = xml_.name().toString();
        if (type == u"struct") return ReadStruct(value, depth);
        if (type == u"array") return ReadArray(value, depth);
        // readElementText consumes through the scalar's end tag and sets a parser error if a child
        // element appears inside, for example inside <int>.
        const QString text = xml_.readElementText();
        if (xml_.hasError()) return false;
        bool ok = true;
        if (type == u"i4" || type == u"int" || type == u"i8") {
            // All three integer names read as qint64. A number outside that range, or text with
            // other characters, leaves ok false.
            value = text.trimmed().toLongLong(&ok);
        } else if (type == u"boolean") {
            // Only 0 or 1 is accepted after trimming; "true" fails.
            ok = text.trimmed() == u"0" || text.trimmed() == u"1";
            value = text.trimmed() == u"1";
        } else if (type == u"double") {
            value = text.trimmed().toDouble(&ok);
        } else if (type == u"string" || type == u"dateTime.iso8601") {
            value = text;
        } else if (type == u"base64") {
            return ReadBase64(text, value);
        } else if (type == u"nil") {
            ok = text.isEmpty();
            value = QVariant();
        } else {
            return Fail(QStringLiteral("unknown type <%1>").arg(type));
        }
        return ok || Fail(QStringLiteral("<%1> that does not read as one").arg(type));
    }

    // Line breaks inside base64 are usual (fldigi breaks every 72 characters); anything else
    // that is not base64 makes the answer malformed rather than silently shorter.
    bool ReadBase64(QString text, QVariant& value) {
        text.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
        text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        // Non-ASCII characters are refused here because toLatin1 would turn them into other bytes
        // before the decoder could reject them.
        for (const QChar c : text)
            if (c.unicode() > 0x7F) return Fail(QStringLiteral("<base64> that is not base64"));
        const auto decoded = QByteArray::fromBase64Encoding(
            text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return Fail(QStringLiteral("<base64> that is not base64"));
        value = *decoded;
        return true;
    }

    bool ReadStruct(QVariant& value, int depth) {
        QVariantMap members;
        // The loop ends at the first token that is not <member>, so <struct></struct> gives an
        // empty map.
        while (NextToken() == QXmlStreamReader::StartElement && xml_.name() == u"member") {
            if (!Expect(QXmlStreamReader::StartElement, u"name")) return false;
            const QString name = xml_.readElementText();
            QVariant member;
            if (xml_.hasError() || !Expect(QXmlStreamReader::StartElement, u"value") ||
                !ReadValue(member, depth + 1) || !Expect(QXmlStreamReader::EndElement, u"member"))
                return false;
            // A repeated member name replaces the earlier value, so the last one wins.
            members.insert(name, member);
        }
        if (xml_.tokenType() != QXmlStreamReader::EndElement || xml_.name() != u"struct")
            return Fail(QStringLiteral("expected <member> or </struct>"));
        value = members;
        return true;
    }

    bool ReadArray(QVariant& value, int depth) {
        if (!Expect(QXmlStreamReader::StartElement, u"data")) return false;
        QVariantList items;
        while (NextToken() == QXmlStreamReader::StartElement && xml_.name() == u"value") {
            QVariant item;
            if (!ReadValue(item, depth + 1)) return false;
            items.append(item);
        }
        if (xml_.tokenType() != QXmlStreamReader::EndElement || xml_.name() != u"data")
            return Fail(QStringLiteral("expected <value> or </data>"));
        value = items;
        // </data> must be followed directly by </array>, which leaves the reader where ReadValue
        // expects the type's end.
        return Expect(QXmlStreamReader::EndElement, u"array");
    }

    QXmlStreamReader xml_;
    QString error_;
};

}  // namespace

// The XML declaration from writeStartDocument comes first, then methodName, then params in the
// list's order.
QByteArray XmlRpcCall(const QString& method, const QVariantList& params) {
    QByteArray call;
    QXmlStreamWriter xml(&call);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("methodCall"));
    xml.writeTextElement(QStringLiteral("methodName"), method);
    xml.writeStartElement(QStringLiteral("params"));
    xml.writeCharacters(QString());  // "<params></params>": fldigi's parser knows no "<params/>"
    for (const QVariant& param : params) WriteParam(xml, param);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return call;
}

XmlRpcAnswer ReadXmlRpcAnswer(QByteArrayView body) {
    return AnswerReader(body).Read();
}

}  // namespace kestrin::live
