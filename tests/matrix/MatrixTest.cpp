/*
 * Checks how Matrix is built, read, written, printed and assigned. Much of it turns on the
 * difference between the counts in Row and Column and the rows really stored in Elements, which
 * can disagree after some constructor calls. Element access must throw where nothing is stored,
 * while code that visits no element passes quietly. Assignment between different shapes writes a
 * message and leaves the target alone.
 */
#include "CoutCapture.h"
#include "MatrixFromRows.h"
#include "matrix/Matrix.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The capture lives for this one call, so the text of a single print is returned without anything
// written before it.
std::string printed(Matrix& m)
{
    CoutCapture out;
    m.print();
    return out.text();
}

// The first two counts are passed to the constructor and must come back unchanged in Row and
// Column, even when negative. The stored sizes treat a negative count as 0: 3 x -2 stores three
// empty rows, -1 x 2 stores none.
struct ShapeCase {
    const char* name;
    int rows;
    int columns;
    std::size_t storedRows;
    std::size_t rowLength;
    const char* printed;
};

TEST(MatrixZeroConstructor, StoresRowsOfZerosOnlyForPositiveCounts)
{
    // A blank follows each element, the last one included, and a newline ends each stored row.
    // Three rows without columns therefore print as three bare newlines.
    const ShapeCase cases[] = {
        {"3 x 2", 3, 2, 3, 2, "0 0 \n0 0 \n0 0 \n"},
        {"1 x 1", 1, 1, 1, 1, "0 \n"},
        {"3 x 0", 3, 0, 3, 0, "\n\n\n"},
        {"3 x -2", 3, -2, 3, 0, "\n\n\n"},
        {"0 x 3", 0, 3, 0, 0, ""},
        {"-1 x 2", -1, 2, 0, 0, ""},
        {"0 x 0", 0, 0, 0, 0, ""},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m(c.rows, c.columns);
        EXPECT_EQ(m.Row, c.rows);
        EXPECT_EQ(m.Column, c.columns);
        ASSERT_EQ(m.Elements.size(), c.storedRows);
        for (const std::vector<double>& row : m.Elements)
            EXPECT_EQ(row, std::vector<double>(c.rowLength, 0.0));
        EXPECT_EQ(printed(m), c.printed);
    }
}

TEST(MatrixKindConstructor, LetterIPutsOnesOnTheLeadingDiagonal)
{
    struct Case {
        const char* name;
        int rows;
        int columns;
        Rows expected;
    };
    // The ones end with the shorter side, so the third row of the 3 x 2 case stays zero.
    const Case cases[] = {
        {"2 x 2", 2, 2, {{1, 0}, {0, 1}}},
        {"2 x 3", 2, 3, {{1, 0, 0}, {0, 1, 0}}},
        {"3 x 2", 3, 2, {{1, 0}, {0, 1}, {0, 0}}},
        {"2 x 0", 2, 0, {{}, {}}},
        {"0 x 2", 0, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m(c.rows, c.columns, 'I');
        EXPECT_EQ(m.Row, c.rows);
        EXPECT_EQ(m.Column, c.columns);
        EXPECT_EQ(m.Elements, c.expected);
    }
    Matrix identity(2, 2, 'I');
    EXPECT_EQ(printed(identity), "1 0 \n0 1 \n");
}

TEST(MatrixKindConstructor, AnyOtherLetterKeepsTheCountsButStoresNoRows)
{
    // The lower-case 'i' is in the list because the letter is case-sensitive.
    for (const char kind : {'i', 'X', '0', '\0'}) {
        // The code is shown as a number because '\0' cannot be seen in a message; '0' appears as
        // 48.
        SCOPED_TRACE(std::string("kind code ") + std::to_string(static_cast<int>(kind)));
        Matrix m(2, 2, kind);
        EXPECT_EQ(m.Row, 2);
        EXPECT_EQ(m.Column, 2);
        EXPECT_TRUE(m.Elements.empty());
        EXPECT_THROW(m.at(0, 0), std::out_of_range);
        EXPECT_THROW(m(0, 0), std::out_of_range);
        EXPECT_THROW(m.put(0, 0, 1.0), std::out_of_range);

        // The exception must come before the first character is written, so no partial row is left
        // in the output.
        CoutCapture out;
        EXPECT_THROW(m.print(), std::out_of_range);
        EXPECT_EQ(out.text(), "");
    }
    // With no columns print never touches an element, so the missing rows go unnoticed.
    Matrix noColumns(2, 0, 'x');
    EXPECT_EQ(printed(noColumns), "\n\n");
}

TEST(MatrixAccess, PutAndTheReferenceChangeExactlyOneElement)
{
    Matrix m(2, 3);
    m.put(1, 2, 5.5);
    m(0, 1) = -2.25;
    // The compound assignment works on the stored element through the returned reference: -2.25 +
    // 1 leaves -1.25.
    m(0, 1) += 1.0;
    EXPECT_EQ(m.Elements, (Rows{{0, -1.25, 0}, {0, 0, 5.5}}));
    EXPECT_EQ(m.at(1, 2), 5.5);
    EXPECT_EQ(m(0, 1), -1.25);
}

TEST(MatrixAccess, IndicesOutsideTheStoredElementsRaiseOutOfRangeAndChangeNothing)
{
    struct Index {
        int row;
        int column;
    };
    // Each index must be checked by itself. In a flat layout with 3 columns, (0, 3) would land on
    // the valid element (1, 0).
    const Index outside[] = {{-1, 0}, {0, -1}, {2, 0}, {0, 3}, {2, 3}, {1, 3}, {-1, -1}};
    const Rows values{{1, 2, 3}, {4, 5, 6}};
    Matrix m = fromRows(values);
    for (const Index& index : outside) {
        SCOPED_TRACE("(" + std::to_string(index.row) + ", " + std::to_string(index.column) + ")");
        EXPECT_THROW(m.at(index.row, index.column), std::out_of_range);
        EXPECT_THROW(m(index.row, index.column), std::out_of_range);
        EXPECT_THROW(m.put(index.row, index.column, 9.0), std::out_of_range);
        EXPECT_EQ(m.Elements, values);
    }
}

TEST(MatrixPrint, WritesEachElementThenABlankInTheStreamsCurrentFormat)
{
    Matrix small(1, 1);
    small.put(0, 0, 0.1234567);
    EXPECT_EQ(printed(small), "0.123457 \n");

    Matrix m = fromRows({{1.5, -2, 1e7}, {0, 1e-5, 2.0 / 3.0}});
    EXPECT_EQ(printed(m), "1.5 -2 1e+07 \n0 1e-05 0.666667 \n");

    CoutCapture out;
    // The format is set on std::cout itself before printing, and print must neither reset it nor
    // apply its own.
    std::cout << std::fixed << std::setprecision(2);
    m.print();
    EXPECT_EQ(out.text(), "1.50 -2.00 10000000.00 \n0.00 0.00 0.67 \n");
}

TEST(MatrixAssignment, CopiesEveryElementBetweenEqualShapes)
{
    const Rows values{{1, 2, 3}, {4, 5, 6}};
    Matrix target(2, 3);
    Matrix source = fromRows(values);
    CoutCapture out;
    target = source;
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(target.Elements, values);

    // The copy is independent of its source.
    target.put(0, 0, 7.0);
    EXPECT_EQ(source.at(0, 0), 1.0);
    // Copy construction is a separate path from the assignment above and must give independent
    // storage too.
    Matrix copy(source);
    copy.put(1, 1, 8.0);
    EXPECT_EQ(source.Elements, values);
}

TEST(MatrixAssignment, RefusesAnotherShapeWithAMessageAndKeepsTheTarget)
{
    const Rows values{{1, 2, 3}, {4, 5, 6}};
    Matrix target = fromRows(values);
    // 3x2 holds six elements just like the 2x3 target, so comparing the number of elements would
    // not be enough to refuse it.
    Matrix other(3, 2, 'I');
    CoutCapture out;
    target = other;
    EXPECT_EQ(out.text(), " Error:  Matrix are not same size, they can not be equall \n");
    EXPECT_EQ(target.Row, 2);
    EXPECT_EQ(target.Column, 3);
    EXPECT_EQ(target.Elements, values);
}

TEST(MatrixAssignment, EqualShapesWithoutElementsChangeNothing)
{
    Matrix target(0, 3);
    CoutCapture out;
    target = Matrix(0, 3);
    Matrix noColumns(2, 0);
    noColumns = Matrix(2, 0, 'q'); // no element is visited, so the missing rows are not noticed
    EXPECT_EQ(out.text(), "");
    EXPECT_TRUE(target.Elements.empty());
    EXPECT_EQ(noColumns.Elements, (Rows{{}, {}}));
}

// The counts agree, so no message is written and the missing rows are met on the first element,
// whichever side lacks them. Assignment fills elements that exist and does not create rows, so a
// matrix without storage cannot be repaired by assigning to it.
TEST(MatrixAssignment, AMatrixWithoutStorageFailsAtTheFirstElement)
{
    const Rows values{{1, 2}, {3, 4}};
    Matrix target = fromRows(values);
    Matrix empty(2, 2, 'x');
    CoutCapture out;
    EXPECT_THROW(target = empty, std::out_of_range);
    EXPECT_EQ(target.Elements, values);
    EXPECT_THROW(empty = target, std::out_of_range);
    EXPECT_TRUE(empty.Elements.empty());
    EXPECT_EQ(out.text(), "");
}

} // namespace
