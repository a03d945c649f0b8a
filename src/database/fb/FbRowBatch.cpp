/*
 * Gathers rows of values into the input message of a prepared EXECUTE BLOCK and runs that block
 * once rowsPerBlock_ rows have been ended, or on Flush for fewer rows. blockFor prepares and
 * caches, per row count, the text from BlockText together with where each declared parameter lies
 * in the input message. The Set* methods write through slot into message_, which always has the
 * full block's layout. run either sends message_ as it is or copies the rows so far into a shorter
 * block's layout, then resets message_ so every value is NULL. A close listener on the database
 * empties the cache, so the next blockFor prepares again.
 */
#include "database/fb/FbRowBatch.h"

#include "database/fb/FbDatabase.h"
#include "database/fb/FbStatus.h"

#include <QRegularExpression>

#include <cmath>
#include <cstring>

namespace fb {

// A prepared block with its input metadata and the layout of each declared parameter; it holds one
// reference to each handle and releases both when destroyed.
struct RowBatch::Block {
    Firebird::IStatement* statement = nullptr;
    Firebird::IMessageMetadata* input = nullptr;
    // Where one declared value lies in the input message: the offset of its data and of its null
    // flag, its byte length and its scale.
    struct Slot {
        unsigned type = 0;  // SQL_ type without the nullable bit
        int scale = 0;
        unsigned offset = 0, nullOffset = 0, length = 0;
    };
    std::vector<Slot> places;  // row after row, each row's values in order
    // Size of the whole input message; buffers built for this block take exactly this many bytes.
    unsigned messageLength = 0;

    ~Block()
    {
        if (input) input->release();
        if (statement) statement->release();
    }
};

namespace {

// Names one row's copy of a value: row 2 of value QTY becomes R2_QTY, so every row in a block has
// its own parameters.
QString valueName(int row, const QString& name)
{
    return QStringLiteral("R%1_%2").arg(row).arg(name);
}

}  // namespace

// A rowsPerBlock below 1 becomes 1, so a block always holds at least one row and the equality test
// in EndRow can be met.
RowBatch::RowBatch(Transaction& transaction, QList<Value> values, QString step, int rowsPerBlock,
                   QString prologue, QString epilogue)
    : transaction_(transaction),
      values_(std::move(values)),
      step_(std::move(step)),
      prologue_(std::move(prologue)),
      epilogue_(std::move(epilogue)),
      rowsPerBlock_(std::max(1, rowsPerBlock))
{
    // The lambda captures this, so the listener id is kept for the destructor to unregister;
    // dropping the blocks releases their handles while the database is still open.
    listener_ = transaction_.database().addCloseListener([this] { blocks_.clear(); });
}

RowBatch::~RowBatch()
{
    transaction_.database().removeCloseListener(listener_);
}

// Declarations come row after row, each row's values in their given order: with values A and B and
// 2 rows they are R0_A, R0_B, R1_A, R1_B. Block::places relies on this, finding a value at row *
// values + value.
QString RowBatch::BlockText(int rows) const
{
    QStringList declarations;
    QString body;
    if (!prologue_.isEmpty()) body += QStringLiteral("  ") + prologue_ + QStringLiteral(";\n");
    for (int r = 0; r < rows; ++r) {
        for (const Value& v : values_)
            declarations << valueName(r, v.name) + QLatin1Char(' ') + v.type + " = ?";
        // The step's :NAME become this row's values; a longer name that begins with a shorter
        // one is not touched (whole names only).
        QString step = step_;
        for (const Value& v : values_)
            step.replace(QRegularExpression(QStringLiteral(":%1\\b").arg(QRegularExpression::escape(v.name)),
                                            QRegularExpression::CaseInsensitiveOption),
                         QLatin1Char(':') + valueName(r, v.name));
        body += QStringLiteral("  ") + step + QStringLiteral(";\n");
    }
    if (!epilogue_.isEmpty()) body += QStringLiteral("  ") + epilogue_ + QStringLiteral(";\n");
    // The input parameters follow the order of the declarations, which is what the prepared layout
    // reflects.
    return QStringLiteral("EXECUTE BLOCK (") + declarations.join(QStringLiteral(", ")) +
           QStringLiteral(")\nAS\nBEGIN\n") + body + QStringLiteral("END");
}

// The map entry is created empty before preparing; if preparing throws, the entry stays empty and
// the half-built Block releases what it got, so a later call tries again.
RowBatch::Block& RowBatch::blockFor(int rows)
{
    std::unique_ptr<Block>& found = blocks_[rows];
    if (found) return *found;
    auto block = std::make_unique<Block>();
    const QByteArray sql = toDb(BlockText(rows));
    Status status;
    guarded([&] {
        block->statement = transaction_.database().handle()->prepare(&status, transaction_.handle(), 0,
                                                                     sql.constData(), 3, 0);
        block->input = block->statement->getInputMetadata(&status);
        const unsigned count = block->input->getCount(&status);
        block->places.reserve(count);
        for (unsigned i = 0; i < count; ++i)
            block->places.push_back({block->input->getType(&status, i) & ~1u,
                                     block->input->getScale(&status, i), block->input->getOffset(&status, i),
                                     block->input->getNullOffset(&status, i),
                                     block->input->getLength(&status, i)});
        block->messageLength = block->input->getMessageLength(&status);
        return 0;
    });
    found = std::move(block);
    return *found;
}

// message_ is empty only before the first value of the first block; run refills it afterwards, so
// this builds the all-NULL buffer once.
RowBatch::Block& RowBatch::fullBlock()
{
    Block& full = blockFor(rowsPerBlock_);
    if (message_.isEmpty()) clearMessage(full);
    return full;
}

unsigned char* RowBatch::slot(int value, unsigned& type, int& scale, unsigned& length)
{
    Block& full = fullBlock();
    // rows_ counts ended rows, so it is also the index of the row under way: with 3 values, row 2
    // and value 1 give place 7.
    const Block::Slot& s = full.places[size_t(rows_) * size_t(values_.size()) + size_t(value)];
    unsigned char* base = reinterpret_cast<unsigned char*>(message_.data());
    const short present = 0;
    std::memcpy(base + s.nullOffset, &present, sizeof present);
    type = s.type;
    scale = s.scale;
    length = s.length;
    return base + s.offset;
}

// A zeroed buffer with every null flag set to -1, so any value the caller does not set reaches the
// engine as NULL.
void RowBatch::clearMessage(const Block& full)
{
    message_ = QByteArray(int(full.messageLength), '\0');
    const short null = -1;
    for (const Block::Slot& s : full.places) std::memcpy(message_.data() + s.nullOffset, &null, sizeof null);
}

void RowBatch::SetNull(int value)
{
    Block& full = fullBlock();
    const Block::Slot& s = full.places[size_t(rows_) * size_t(values_.size()) + size_t(value)];
    const short null = -1;
    std::memcpy(message_.data() + s.nullOffset, &null, sizeof null);
}

// A SMALLINT target is range-checked: 40000 becomes -25536 as qint16, differs from x and throws.
// Non-integer targets are handed to SetDouble.
void RowBatch::SetInt(int value, qint32 x)
{
    unsigned type, length;
    int scale;
    unsigned char* p = slot(value, type, scale, length);
    switch (type) {
        case SQL_SHORT: {
            const qint16 v = qint16(x);
            if (v != x) throw FbError(QStringLiteral("Значение %1 вне допустимого диапазона").arg(x), 0);
            std::memcpy(p, &v, sizeof v);
            return;
        }
        case SQL_LONG:
            std::memcpy(p, &x, sizeof x);
            return;
        case SQL_INT64: {
            const qint64 v = x;
            std::memcpy(p, &v, sizeof v);
            return;
        }
        default:
            SetDouble(value, double(x));
    }
}

// Scaled integers: with scale -2, 0.125 becomes 12.5 and rounds to 13.
void RowBatch::SetDouble(int value, double x)
{
    unsigned type, length;
    int scale;
    unsigned char* p = slot(value, type, scale, length);
    switch (type) {
        case SQL_FLOAT: {
            const float v = float(x);
            std::memcpy(p, &v, sizeof v);
            return;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            std::memcpy(p, &x, sizeof x);
            return;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            // As a single statement's parameter is written: the value times ten to the scale,
            // rounded half away from zero.
            const qint64 v = std::llround(x * std::pow(10.0, -scale));
            if (type == SQL_INT64) {
                std::memcpy(p, &v, sizeof v);
            } else if (type == SQL_LONG) {
                const qint32 w = qint32(v);
                std::memcpy(p, &w, sizeof w);
            } else {
                const qint16 w = qint16(v);
                std::memcpy(p, &w, sizeof w);
            }
            return;
        }
        default:
            throw FbError(QStringLiteral("Неподдерживаемый тип значения %1").arg(values_[value].name), 0);
    }
}

// An invalid QDate, including a default-constructed one, is sent as NULL rather than refused.
void RowBatch::SetDate(int value, const QDate& date)
{
    if (!date.isValid()) {
        SetNull(value);
        return;
    }
    unsigned type, length;
    int scale;
    unsigned char* p = slot(value, type, scale, length);
    if (type != SQL_TYPE_DATE)
        throw FbError(QStringLiteral("Неподдерживаемый тип значения %1").arg(values_[value].name), 0);
    const ISC_DATE x =
        util()->encodeDate(unsigned(date.year()), unsigned(date.month()), unsigned(date.day()));
    std::memcpy(p, &x, sizeof x);
}

// Converted to the database encoding first; from there the rules of SetBytes apply.
void RowBatch::SetText(int value, const QString& text)
{
    SetBytes(value, toDb(text));
}

// A VARCHAR place is a 2-byte length followed by the bytes; the length check also keeps the copy
// inside the place.
void RowBatch::SetBytes(int value, const QByteArray& bytes)
{
    unsigned type, length;
    int scale;
    unsigned char* p = slot(value, type, scale, length);
    if (type != SQL_VARYING)
        throw FbError(QStringLiteral("Неподдерживаемый тип значения %1").arg(values_[value].name), 0);
    // The engine refuses a value longer than its place with its truncation error; a value longer
    // than the block's own declaration cannot be sent at all.
    if (unsigned(bytes.size()) > length)
        throw FbError(QStringLiteral("Значение '%1' длиннее %2 символов")
                          .arg(fromDb(bytes.constData(), bytes.size()))
                          .arg(length),
                      0);
    const quint16 n = quint16(bytes.size());
    std::memcpy(p, &n, sizeof n);
    std::memcpy(p + 2, bytes.constData(), size_t(n));
}

// Preparing the full block first means a row with no value set still gets its all-NULL message,
// and a failed prepare leaves the row uncounted.
void RowBatch::EndRow()
{
    fullBlock();
    ++rows_;
    if (rows_ == rowsPerBlock_) run();
}

void RowBatch::Flush()
{
    if (rows_ > 0) run();
}

// Example: with 16 rows per block and a Flush after 5 rows, blockFor(5) gives a different Block
// and the first 5 * values places are copied into it.
void RowBatch::run()
{
    const int rows = rows_;
    Block& full = blockFor(rowsPerBlock_);
    Block& block = blockFor(rows);
    QByteArray input;
    if (&block == &full) {
        input = message_;
    } else {
        // A shorter last block has its own layout: its values are moved there one by one.
        input = QByteArray(int(block.messageLength), '\0');
        const size_t count = size_t(rows) * size_t(values_.size());
        for (size_t i = 0; i < count; ++i) {
            const Block::Slot& from = full.places[i];
            const Block::Slot& to = block.places[i];
            std::memcpy(input.data() + to.nullOffset, message_.constData() + from.nullOffset, sizeof(short));
            // A VARCHAR carries its 2-byte length before the declared bytes, so its place spans
            // length + 2.
            const unsigned bytes = from.type == SQL_VARYING ? from.length + 2 : from.length;
            std::memcpy(input.data() + to.offset, message_.constData() + from.offset, bytes);
        }
    }
    // Reset before executing, so a block that fails is not sent again and the batch starts empty.
    rows_ = 0;
    clearMessage(full);
    Status status;
    guarded([&] {
        block.statement->execute(&status, transaction_.handle(), block.input, input.data(), nullptr, nullptr);
        return 0;
    });
}

}  // namespace fb
