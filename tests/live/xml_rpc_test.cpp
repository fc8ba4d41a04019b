/*
 * Checks both directions of the XML-RPC code: XmlRpcCall must produce exact request bytes, and
 * ReadXmlRpcAnswer must turn a response body into an XmlRpcAnswer whose kind, value and error are
 * checked. Answer and Nested build response bodies, and the data functions feed rows to
 * readsAnswers and refusesMalformedAnswers. Accepted rows must give ok() and, when a value is
 * given, one of the same QVariant type. Refused rows must give Kind::Malformed with a non-empty
 * error. Any DTD must be refused with the exact error "a DTD".
 */
#include "live/xml_rpc.h"

#include <QTest>
#include <QXmlStreamReader>

using kestrin::live::MaxNesting;
using kestrin::live::ReadXmlRpcAnswer;
using kestrin::live::XmlRpcAnswer;
using kestrin::live::XmlRpcCall;
using Kind = XmlRpcAnswer::Kind;

namespace {

// An answer laid out as fldigi lays it out.
QByteArray Answer(const QByteArray& value) {
    // The envelope has CRLFs and a tab between elements, so the reader must skip whitespace-only
    // text around the value.
    return "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t<value>" + value +
           "</value>\r\n</param></params></methodResponse>\r\n";
}

// The i4 counts as one level and each loop pass adds one array. For example, depth 3 runs i = 1
// and 2, giving array > array > i4.
QByteArray Nested(int depth) {
    QByteArray value = "<i4>1</i4>";
    for (int i = 1; i < depth; ++i)
        value = "<array><data><value>" + value + "</value></data></array>";
    return Answer(value);
}

}  // namespace

class XmlRpcTest : public QObject {
    Q_OBJECT

  private slots:
    // fldigi hangs or ends on a get_rx call with other parameter types: exactly two <i4>.
    void writesTheCallsFldigiReads() {
        // Whole-byte comparison: the request has no whitespace between elements and ends in one
        // newline, and the ints in the list become i4 parameters.
        QCOMPARE(XmlRpcCall(QStringLiteral("text.get_rx"), {0, 5}),
                 QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodCall><methodName>"
                            "text.get_rx</methodName><params><param><value><i4>0</i4></value>"
                            "</param><param><value><i4>5</i4></value></param></params>"
                            "</methodCall>\n"));
        // An empty argument list still writes an empty params element.
        QCOMPARE(XmlRpcCall(QStringLiteral("text.get_rx_length"), {}),
                 QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodCall><methodName>"
                            "text.get_rx_length</methodName><params></params></methodCall>\n"));
    }

    void escapesTextInACall() {
        const QByteArray call =
            XmlRpcCall(QStringLiteral("modem.set_by_name"), {QStringLiteral("C<&>W \"x\"")});
        // The request is parsed instead of compared as bytes, so any valid escaping passes as long
        // as the text reads back unchanged.
        QXmlStreamReader xml(call);
        QString text;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"string")
                text = xml.readElementText();
        QVERIFY(!xml.hasError());
        QCOMPARE(text, QStringLiteral("C<&>W \"x\""));
        QVERIFY(XmlRpcCall(QStringLiteral("main.set_squelch"), {false})
                    .contains("<value><boolean>0</boolean></value>"));
        QVERIFY(XmlRpcCall(QStringLiteral("x"), {0.25}).contains("<value><double>0.25</double>"));
    }

    void readsAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QVariant>("value");

        // Both i4 and int must come back as qint64, and readsAnswers checks typeId, so an
        // int-typed result would fail.
        QTest::newRow("fldigi's length") << Answer("<i4>147</i4>") << QVariant(qint64(147));
        QTest::newRow("int") << Answer("<int>-3</int>") << QVariant(qint64(-3));
        // A value with no type element is read as a string.
        QTest::newRow("untyped text is a string")
            << Answer("4.1.23") << QVariant(QStringLiteral("4.1.23"));
        QTest::newRow("empty value") << Answer("") << QVariant(QString());
        // The line break inside the base64 text must be ignored while decoding, and the result is
        // bytes rather than a string.
        QTest::newRow("base64 in lines of 72, as fldigi sends it")
            << Answer(
                   "<base64>"
                   "Cj09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PQpSZWFk\n"
                   "IG1hY3JvcyBmcm9t</base64>")
            << QVariant(QByteArray("\n") + QByteArray(48, '=') + "\nRead macros from");
        QTest::newRow("empty base64") << Answer("<base64></base64>") << QVariant(QByteArray());
        // The expected QByteArray has an explicit length of 4, so both NUL bytes must survive
        // decoding.
        QTest::newRow("base64 holding NUL")
            << Answer("<base64>UzEAAA==</base64>") << QVariant(QByteArray("S1\0\0", 4));
        QTest::newRow("entities") << Answer("<string>&lt;AS&gt; &amp;</string>")
                                  << QVariant(QStringLiteral("<AS> &"));
        QTest::newRow("boolean") << Answer("<boolean>1</boolean>") << QVariant(true);
        QTest::newRow("double") << Answer("<double>700.5</double>") << QVariant(700.5);
        // Blanks around the type element and around the number inside it are both accepted.
        QTest::newRow("blanks around the type") << Answer(" <i4> 7 </i4>\n") << QVariant(qint64(7));
        // Structs become QVariantMap and arrays QVariantList, and one array may mix types.
        QTest::newRow("array in struct")
            << Answer(
                   "<struct><member><name>a</name><value><array><data><value><i4>1</i4></value>"
                   "<value>x</value></data></array></value></member></struct>")
            << QVariant(QVariantMap{
                   {QStringLiteral("a"), QVariantList{qint64(1), QStringLiteral("x")}}});
        // An invalid expected value means only ok() is checked: exactly MaxNesting levels must
        // still be accepted.
        QTest::newRow("deepest nesting") << Nested(MaxNesting) << QVariant();
    }
    void readsAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(QVariant, value);
        const XmlRpcAnswer answer = ReadXmlRpcAnswer(body);
        QVERIFY2(answer.ok(), qPrintable(answer.error));
        if (value.isValid()) {
            // typeId is compared first because QVariant equality can match numbers of different
            // types, such as int 147 and qint64 147.
            QCOMPARE(answer.value.typeId(), value.typeId());
            QCOMPARE(answer.value, value);
        }
    }

    // The faultString value has no type element, yet it becomes the answer's error text with kind
    // Fault.
    void readsAFault() {
        const XmlRpcAnswer answer = ReadXmlRpcAnswer(
            "<?xml version=\"1.0\"?>\r\n<methodResponse><fault>\r\n\t<value><struct><member>"
            "<name>faultCode</name><value><i4>-1</i4></value></member><member><name>faultString"
            "</name><value>text.get_rx: wrong parameters</value></member></struct></value>\r\n"
            "</fault></methodResponse>\r\n");
        QCOMPARE(answer.kind, Kind::Fault);
        QCOMPARE(answer.error, QStringLiteral("text.get_rx: wrong parameters"));
    }

    void refusesMalformedAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        const QByteArray whole = Answer("<i4>147</i4>");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not XML") << QByteArray("HTTP/1.1 500 oops");
        // Dropping 10 bytes cuts into the closing root tag, leaving the document unfinished.
        QTest::newRow("cut short") << whole.left(whole.size() - 10);
        // A second root element after a complete response must be refused, not ignored.
        QTest::newRow("content after") << whole + "<methodResponse/>";
        QTest::newRow("other root") << QByteArray("<methodCall><params/></methodCall>");
        QTest::newRow("no value") << QByteArray(
            "<methodResponse><params></params></methodResponse>");
        QTest::newRow("two values") << QByteArray(
            "<methodResponse><params><param><value>1</value></param><param><value>"
            "2</value></param></params></methodResponse>");
        QTest::newRow("unknown type") << Answer("<i5>1</i5>");
        QTest::newRow("not a number") << Answer("<i4>12x</i4>");
        // The digits exceed the 64-bit range.
        QTest::newRow("number too large") << Answer("<i8>99999999999999999999</i8>");
        // Only 0 and 1 are booleans.
        QTest::newRow("boolean 2") << Answer("<boolean>2</boolean>");
        QTest::newRow("not base64") << Answer("<base64>S1@@</base64>");
        // Text beside a typed element is refused even though an untyped value alone is a string.
        QTest::newRow("text beside a type") << Answer("x<i4>1</i4>");
        QTest::newRow("element inside a number") << Answer("<i4><b/>1</i4>");
        QTest::newRow("fault without text") << QByteArray(
            "<methodResponse><fault><value><i4>1</i4></value></fault></methodResponse>");
        // One level past the limit in 21 must be refused.
        QTest::newRow("nested too deep") << Nested(MaxNesting + 1);
        QTest::newRow("unclosed struct")
            << Answer("<struct><member><name>a</name><value>1</value></member>");
        // Entities that stay under Qt's own limit still expand a short answer a thousandfold.
        QTest::newRow("entities declared in a DTD")
            << "<?xml version=\"1.0\"?><!DOCTYPE methodResponse [<!ENTITY a \"" +
                   QByteArray(4000, 'x') + "\"><!ENTITY b \"" + QByteArray("&a;").repeated(20) +
                   "\">]>" + Answer("<string>&b;&b;&b;</string>").mid(21);
        // A DTD with no entities at all is refused too.
        QTest::newRow("a DTD alone")
            << "<?xml version=\"1.0\"?><!DOCTYPE methodResponse>" + whole.mid(21);
    }
    void refusesMalformedAnswers() {
        QFETCH(QByteArray, body);
        const XmlRpcAnswer answer = ReadXmlRpcAnswer(body);
        QCOMPARE(answer.kind, Kind::Malformed);
        QVERIFY(!answer.error.isEmpty());
        // The exact message shows the DTD check itself refused the body, not some later parse
        // error.
        if (body.contains("DOCTYPE")) QCOMPARE(answer.error, QStringLiteral("a DTD"));
    }
};

// Runs the slots with a non-GUI application, so no display is needed.
QTEST_GUILESS_MAIN(XmlRpcTest)
#include "xml_rpc_test.moc"
