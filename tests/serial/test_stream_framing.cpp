/*
 * Feeds chunks of bytes to the message splitter and checks what comes out, with no port, thread or
 * running clock. The helper framed replays a list of chunks and writes the outcome as short
 * strings, so one comparison covers the kind, text and order of the messages. A null chunk in that
 * list stands for silence and leads to endOfMessage, while any other goes to feed. The rule for
 * how long silence must last is tested apart, by handing QuietGap made-up points in time.
 */
#include "reader/stream_framing.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// In a list of chunks: the line goes quiet here (for the reader's gap).
const QByteArray kQuiet;

// Each call starts with a new StreamFraming, so no held bytes pass from one case to the next.
QStringList framed(const QList<QByteArray> &chunks)
{
    StreamFraming framing;
    QStringList seen;
    const auto note = [&seen](const StreamFraming::Message &message) {
        switch (message.kind) {
        case StreamFraming::Message::Kind::Text:
            seen << QStringLiteral("text ") + message.text;
            break;
        case StreamFraming::Message::Kind::Undecodable:
            seen << QStringLiteral("undecodable");
            break;
        case StreamFraming::Message::Kind::TooLong:
            seen << QStringLiteral("too long");
            break;
        }
    };
    for (const QByteArray &chunk : chunks) {
        // Tests for null, not for empty: a default-constructed QByteArray is null, while a chunk
        // with bytes never is.
        if (chunk.isNull()) {
            // Silence with nothing held yields no message, so the result is optional.
            if (const auto message = framing.endOfMessage())
                note(*message);
        } else {
            for (const StreamFraming::Message &message : framing.feed(chunk))
                note(message);
        }
    }
    // Marks bytes that were fed but not ended, so a case also fails if something is held back
    // unexpectedly.
    if (framing.isHolding())
        seen << QStringLiteral("(holding)");
    return seen;
}

} // namespace

// The reader's chunks cut into whole messages, without a port: where a message ends, how the
// bytes of one are joined over chunks and decoded, and what is refused.
class TestStreamFraming : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messages_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("messages");

        // Exactly the allowed length. The line end does not count towards it, as the case with
        // "\n" added shows.
        const QByteArray longMessage(StreamFraming::kMaxMessageBytes, '7');

        QTest::newRow("one message in one chunk") << QList<QByteArray>{"Card ID: 00123456\r\n"}
                                                  << QStringList{"text Card ID: 00123456"};
        QTest::newRow("CR LF, CR and LF each end one") << QList<QByteArray>{"a\r\nb\rc\n"}
                                                       << QStringList{"text a", "text b", "text c"};
        // Here CR LF, LF and CR end nothing but empty lines, and none of them may produce an empty
        // text.
        QTest::newRow("empty lines give nothing") << QList<QByteArray>{"\r\n\r\n", "\n\r"} << QStringList{};
        QTest::newRow("split inside the label") << QList<QByteArray>{"Card I", "D: 00123456\r\n"}
                                                << QStringList{"text Card ID: 00123456"};
        QTest::newRow("split inside the digits") << QList<QByteArray>{"Card ID: 001234", "56\r\n"}
                                                 << QStringList{"text Card ID: 00123456"};
        // The CR ends the first message at once. The LF that opens the next chunk must neither
        // give an empty message nor slip into the second text.
        QTest::newRow("split between CR and LF") << QList<QByteArray>{"Card ID: 1111111\r", "\nCard ID: 2222222\r\n"}
                                                 << QStringList{"text Card ID: 1111111", "text Card ID: 2222222"};
        // كرت: its ر (D8 B1) split between the chunks; € (E2 82 AC) over three.
        QTest::newRow("split inside a two-byte character")
            << QList<QByteArray>{"\xd9\x83\xd8", "\xb1\xd8\xaa 4455667\r\n"} << QStringList{"text كرت 4455667"};
        // Bytes are decoded once the message is complete. Decoding each chunk by itself would
        // reject E2, 82 and AC one by one.
        QTest::newRow("split twice inside a three-byte character")
            << QList<QByteArray>{"\xe2", "\x82", "\xac 12\n"} << QStringList{"text € 12"};
        QTest::newRow("two messages in one chunk") << QList<QByteArray>{"Card ID: 1111111\r\nCard ID: 2222222\r\n"}
                                                   << QStringList{"text Card ID: 1111111", "text Card ID: 2222222"};
        QTest::newRow("no line end, then quiet") << QList<QByteArray>{"Card ID: 33", "44556", kQuiet}
                                                 << QStringList{"text Card ID: 3344556"};
        QTest::newRow("no line ends, quiet after each")
            << QList<QByteArray>{"Card ID: 1111111", kQuiet, "Card ID: 2222222", kQuiet}
            << QStringList{"text Card ID: 1111111", "text Card ID: 2222222"};
        QTest::newRow("quiet with nothing held") << QList<QByteArray>{kQuiet, "x\n", kQuiet} << QStringList{"text x"};
        // Without a line end or silence the message may still grow, so nothing is delivered yet.
        QTest::newRow("no line end, no quiet yet") << QList<QByteArray>{"Card ID: 12"} << QStringList{"(holding)"};
        // Only bytes that are truly not UTF-8 are refused, and only their own message.
        QTest::newRow("not UTF-8") << QList<QByteArray>{"\xff\xfe\x01\r\n"} << QStringList{"undecodable"};
        // In UTF-8, E9 opens a three-byte character, but a space follows. The whole message is
        // refused, its readable digits included.
        QTest::newRow("latin-1 letter") << QList<QByteArray>{"Card ID: caf\xe9 1234567\n"} << QStringList{"undecodable"};
        QTest::newRow("character cut by the line end") << QList<QByteArray>{"Card ID: \xd8\r\n"}
                                                       << QStringList{"undecodable"};
        // The D8 is held in case its second byte comes. Silence ends the message first, which
        // leaves half a character.
        QTest::newRow("character cut by quiet") << QList<QByteArray>{"Card ID: 1234567 \xd8", kQuiet}
                                                << QStringList{"undecodable"};
        QTest::newRow("the next message is whole again") << QList<QByteArray>{"\xff\r\n", "Card ID: 5\r\n"}
                                                         << QStringList{"undecodable", "text Card ID: 5"};
        // A message has a bound; beyond it the rest up to its end is let go.
        QTest::newRow("the longest message") << QList<QByteArray>{longMessage + "\n"}
                                             << QStringList{"text " + QString::fromLatin1(longMessage)};
        // The first chunk fills the limit and the "7" goes past it, which is reported once. "77"
        // is dropped up to its line end, and the next message is whole.
        QTest::newRow("one byte too long") << QList<QByteArray>{longMessage, "7", "77\r\n", "Card ID: 1234567\n"}
                                           << QStringList{"too long", "text Card ID: 1234567"};
        // Silence also ends the dropped rest, without a second report. If it did not, "ok" would
        // be swallowed as well.
        QTest::newRow("too long, ended by quiet") << QList<QByteArray>{longMessage + "7", kQuiet, "ok\n"}
                                                  << QStringList{"too long", "text ok"};
    }

    void messages()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, messages);
        QCOMPARE(framed(chunks), messages);
    }

    // However the port cuts the same bytes, the messages are the same.
    void sameMessagesWhereverTheChunksEnd()
    {
        // Mixes what can go wrong at a cut: CR LF, characters of two and three bytes, an empty
        // line, bytes that are not UTF-8, a lone CR and a tail that only silence ends.
        const QByteArray stream = "Card ID: 0012345678\r\n\xd9\x83\xd8\xb1\xd8\xaa \xe2\x82\xac 4455667\n\r\n"
                                  "\xff\xfe\r\nCard ID: 1111111 Card ID: 2222222\rCard ID: 33";
        const QStringList whole = framed({stream, kQuiet});
        // The uncut result is compared with literal texts once. Otherwise the cuts below could all
        // agree on a wrong answer.
        QCOMPARE(whole, (QStringList{"text Card ID: 0012345678", "text كرت € 4455667", "undecodable",
                                     "text Card ID: 1111111 Card ID: 2222222", "text Card ID: 33"}));
        // Runs over each position inside the stream, so both parts hold at least one byte.
        for (qsizetype cut = 1; cut < stream.size(); ++cut)
            QCOMPARE(framed({stream.left(cut), stream.mid(cut), kQuiet}), whole);
        // Size 1 makes each byte a chunk of its own, which splits each line end and each longer
        // character. The last chunk may be shorter than the rest.
        for (qsizetype size = 1; size <= 7; ++size) {
            QList<QByteArray> chunks;
            for (qsizetype at = 0; at < stream.size(); at += size)
                chunks << stream.mid(at, size);
            chunks << kQuiet;
            QCOMPARE(framed(chunks), whole);
        }
    }

    void quietGap()
    {
        using TimePoint = QuietGap::TimePoint;
        const TimePoint t0 = TimePoint(1h);
        QuietGap gap;
        // Nothing read yet: the usual wait, and no message to end.
        QCOMPARE(gap.nextWait(t0, 500ms), 500ms);
        // With no bytes read there is no message to end, however much time has passed.
        QVERIFY(!gap.portEmptyAt(t0 + 10s));

        gap.bytesRead(t0);
        QCOMPARE(gap.nextWait(t0, 500ms), StreamFraming::kQuietGap);
        // What is left of the gap: 100 ms less the 30 already gone.
        QCOMPARE(gap.nextWait(t0 + 30ms, 500ms), 70ms);
        // Half a millisecond is left and is rounded up. Cutting it off would give 0.
        QCOMPARE(gap.nextWait(t0 + 99'500us, 500ms), 1ms);
        QCOMPARE(gap.nextWait(t0 + 1s, 500ms), 1ms); // never 0, "no limit" to the library
        // The gap can only shorten the usual wait: 40 ms is less than the 100 left, so it stays.
        QCOMPARE(gap.nextWait(t0, 40ms), 40ms);
        QVERIFY(!gap.portEmptyAt(t0 + 99ms));
        // The limit itself counts: exactly 100 ms of silence ends the message.
        QVERIFY(gap.portEmptyAt(t0 + 100ms));
        QVERIFY(!gap.portEmptyAt(t0 + 200ms)); // once
        // Once the message has ended, the usual wait is back.
        QCOMPARE(gap.nextWait(t0 + 200ms, 500ms), 500ms);

        // More bytes start the gap again from their time.
        gap.bytesRead(t0 + 1s);
        QVERIFY(!gap.portEmptyAt(t0 + 1s + 50ms));
        gap.bytesRead(t0 + 1s + 80ms);
        // 150 ms after the first bytes but only 70 after the latest, so the message is still open.
        // It ends at 180, when 100 have passed since those at 80.
        QVERIFY(!gap.portEmptyAt(t0 + 1s + 150ms));
        QVERIFY(gap.portEmptyAt(t0 + 1s + 180ms));
    }
};

QTEST_GUILESS_MAIN(TestStreamFraming)
#include "test_stream_framing.moc"
