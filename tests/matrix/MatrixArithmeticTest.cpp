/*
 * Checks sum, difference, product, transpose and inverse of Matrix, with literal results for small
 * inputs and a tolerance where rounding enters. Operands are built from literal rows, and a
 * CoutCapture opened before the operation collects its text, so that message and result are judged
 * together. Shape errors and singular input are expected to write a message and return a fallback
 * matrix, while operands without stored rows must throw. The last part builds random matrices from
 * fixed seeds and tests the inverse by multiplying back and by inverting twice.
 */
#include "CoutCapture.h"
#include "MatrixFromRows.h"
#include "matrix/Matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// NaN compares unequal even to itself, so a result that should hold it has to be tested with
// std::isnan, not EXPECT_EQ.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The ASSERT lines guard the indexing that follows them. When one fails it leaves this helper but
// not the calling test, which goes on with its next statement. Column is not compared here, so a
// test that cares about it must check it separately.
void expectNear(Matrix& actual, const Rows& expected, double tolerance)
{
    ASSERT_EQ(actual.Row, static_cast<int>(expected.size()));
    ASSERT_EQ(actual.Elements.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(actual.Elements[i].size(), expected[i].size()) << "row " << i;
        for (std::size_t j = 0; j < expected[i].size(); ++j)
            EXPECT_NEAR(actual.Elements[i][j], expected[i][j], tolerance) << "at (" << i << ", " << j << ")";
    }
}

// Both counts must be non-negative, since the casts would turn -1 into an enormous length.
Rows zeros(int rows, int columns)
{
    return Rows(static_cast<std::size_t>(rows), std::vector<double>(static_cast<std::size_t>(columns), 0.0));
}

TEST(MatrixSumAndDifference, WorkElementByElementWithTheLeftOperandFirst)
{
    Matrix left = fromRows({{1, 2, 3}, {4, 5, 6}});
    Matrix right = fromRows({{0.5, -1, 10}, {2, 2, 2}});
    CoutCapture out;
    Matrix sum = left + right;
    Matrix difference = left - right;
    EXPECT_EQ(out.text(), "");
    // The operands are small integers and 0.5, which a double holds exactly, so plain equality is
    // enough.
    EXPECT_EQ(sum.Elements, (Rows{{1.5, 1, 13}, {6, 7, 8}}));
    // Swapped operands would show here: 2 - (-1) is 3, while the other way round gives -3.
    EXPECT_EQ(difference.Elements, (Rows{{0.5, 3, -7}, {2, 3, 4}}));
    EXPECT_EQ(left.Elements, (Rows{{1, 2, 3}, {4, 5, 6}}));
}

TEST(MatrixProduct, SumsRowTimesColumn)
{
    Matrix a = fromRows({{1, 2}, {3, 4}});
    Matrix b = fromRows({{5, 6}, {7, 8}});
    // The top left entry is 1*5 + 2*7 = 19. In the other order it is 5*1 + 6*3 = 23, so the two
    // lines together pin which operand supplies the rows.
    EXPECT_EQ((a * b).Elements, (Rows{{19, 22}, {43, 50}}));
    EXPECT_EQ((b * a).Elements, (Rows{{23, 34}, {31, 46}}));

    Matrix wide = fromRows({{1, 2, 3}, {4, 5, 6}});
    Matrix tall = fromRows({{7, 8}, {9, 10}, {11, 12}});
    // The inner counts agree (3 and 3) and the result takes the outer ones, 2 x 2. The reversed
    // product is 3 x 3, so mixing up Row and Column cannot go unnoticed.
    Matrix product = wide * tall;
    EXPECT_EQ(product.Row, 2);
    EXPECT_EQ(product.Column, 2);
    EXPECT_EQ(product.Elements, (Rows{{58, 64}, {139, 154}}));
    EXPECT_EQ((tall * wide).Elements, (Rows{{39, 54, 69}, {49, 68, 87}, {59, 82, 105}}));
}

TEST(MatrixProduct, AnEmptyInnerDimensionGivesZeros)
{
    // The inner counts are both 0, so this is a valid product and writes no message. Each entry is
    // a sum over no terms, which is 0, and the shape comes from the outer counts 2 and 3.
    Matrix left(2, 0);
    Matrix right(0, 3);
    CoutCapture out;
    Matrix product = left * right;
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(product.Row, 2);
    EXPECT_EQ(product.Column, 3);
    EXPECT_EQ(product.Elements, zeros(2, 3));
}

// One pair of operands whose shapes do not fit, with the exact text and fallback expected. Holding
// the operation in a std::function lets the operators and the member call Inverse go through one
// loop.
struct ShapeErrorCase {
    const char* name;
    std::function<Matrix(Matrix&, Matrix&)> apply;
    Rows left;
    // In the inverse cases this is the matrix to invert, and left is merely the object the call is
    // made on.
    Rows right;
    const char* message;
    // The fallback depends on the operation: zeros in the shape of the left operand for sum and
    // difference, the right operand itself for a product, zeros in the shape of the argument for
    // an inverse.
    Rows result;
};

TEST(MatrixShapeErrors, WriteTheirMessageAndReturnTheirOwnFallback)
{
    const Rows twoByThree{{1, 2, 3}, {4, 5, 6}};
    const Rows threeByTwo{{1, 2}, {3, 4}, {5, 6}};
    const Rows twoByTwo{{1, 2}, {3, 4}};
    // These texts are compared character for character, spelling and blanks included, so rewording
    // one in Matrix means changing it here too.
    const char* add = " Error:  Matrix are not same size, we can not add them then Sorry. No Action happend here \n";
    const char* subtract =
        " Error:  Matrix are not same size, we can not do substration.  Sorry. No Action happend here \n";
    const char* multiply = " Error:  Matrix are not have condition to be multiplied.  Sorry. No Action happend here \n";
    const char* invert = "Error: there is no invearse for a matrix with Row=!coulmn. It returns an empty matrix \n";

    const auto sum = [](Matrix& l, Matrix& r) { return l + r; };
    const auto difference = [](Matrix& l, Matrix& r) { return l - r; };
    const auto product = [](Matrix& l, Matrix& r) { return l * r; };
    const auto inverse = [](Matrix& l, Matrix& r) { return l.Inverse(r); };

    // The sums include pairs that differ in the column count alone (2x3 + 2x2) and in the row
    // count alone (3x2 + 2x2), so both counts must be compared. 2x3 * 2x3 has equal shapes but
    // inner counts 3 and 2. The inverse cases call on a square object, so a check of the object's
    // shape instead of the argument's would miss the error.
    const ShapeErrorCase cases[] = {
        {"2x3 + 3x2", sum, twoByThree, threeByTwo, add, zeros(2, 3)},
        {"2x3 + 2x2", sum, twoByThree, twoByTwo, add, zeros(2, 3)},
        {"3x2 + 2x2", sum, threeByTwo, twoByTwo, add, zeros(3, 2)},
        {"2x3 - 3x2", difference, twoByThree, threeByTwo, subtract, zeros(2, 3)},
        {"2x2 - 3x2", difference, twoByTwo, threeByTwo, subtract, zeros(2, 2)},
        {"2x3 * 2x3 gives the right operand", product, twoByThree, {{7, 8, 9}, {10, 11, 12}}, multiply,
         {{7, 8, 9}, {10, 11, 12}}},
        {"3x2 * 3x2 gives the right operand", product, threeByTwo, threeByTwo, multiply, threeByTwo},
        {"inverse of 2x3", inverse, twoByTwo, twoByThree, invert, zeros(2, 3)},
        {"inverse of 3x2", inverse, twoByTwo, threeByTwo, invert, zeros(3, 2)},
    };
    for (const ShapeErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix left = fromRows(c.left);
        Matrix right = fromRows(c.right);
        // Opened anew in each pass, so the text holds the output of this one operation.
        CoutCapture out;
        Matrix result = c.apply(left, right);
        EXPECT_EQ(out.text(), c.message);
        // Column is kept apart from the stored rows, so comparing Elements alone would not catch a
        // wrong count. The condition avoids reading result[0] when a case expects no rows.
        EXPECT_EQ(result.Column, c.result.empty() ? 0 : static_cast<int>(c.result[0].size()));
        EXPECT_EQ(result.Elements, c.result);
        EXPECT_EQ(left.Elements, c.left);
        EXPECT_EQ(right.Elements, c.right);
    }
}

TEST(MatrixTranspose, SwapsRowsAndColumnsOfItsArgument)
{
    Matrix source = fromRows({{1, 2, 3}, {4, 5, 6}});
    // A 1x1 matrix holding 9 resembles neither the argument nor its transpose, so using it by
    // mistake would show in the result.
    Matrix bystander = fromRows({{9}});
    Matrix transposed = bystander.TM(source);
    EXPECT_EQ(transposed.Row, 3);
    EXPECT_EQ(transposed.Column, 2);
    EXPECT_EQ(transposed.Elements, (Rows{{1, 4}, {2, 5}, {3, 6}}));
    EXPECT_EQ(bystander.Elements, (Rows{{9}}));

    // Transposing 3x0 gives 0x3. No row is stored, so Column is the one place where the 3
    // survives.
    Matrix noColumns(3, 0);
    Matrix flat = bystander.TM(noColumns);
    EXPECT_EQ(flat.Row, 0);
    EXPECT_EQ(flat.Column, 3);
    EXPECT_TRUE(flat.Elements.empty());

    // TM never reads the matrix it is called on, even one without storage.
    Matrix unstored(2, 2, 'x');
    EXPECT_EQ(unstored.TM(source).Elements, transposed.Elements);
}

// Used for regular and singular input alike; in the singular cases inverse holds the zero matrix
// expected as the fallback.
struct InverseCase {
    const char* name;
    Rows source;
    Rows inverse;
};

TEST(MatrixInverse, KnownInverses)
{
    // The 2x2 case has determinant 4*6 - 7*2 = 10, so its inverse is {{6, -7}, {-2, 4}} divided by
    // 10. The cases with a zero in the top left corner can be inverted only if rows are exchanged.
    const InverseCase cases[] = {
        {"1x1", {{2}}, {{0.5}}},
        {"negative 1x1", {{-4}}, {{-0.25}}},
        {"2x2", {{4, 7}, {2, 6}}, {{0.6, -0.7}, {-0.2, 0.4}}},
        {"swapped rows", {{0, 1}, {1, 0}}, {{0, 1}, {1, 0}}},
        // The largest entry of the first column is negative and below a zero pivot.
        {"rotation", {{0, 1}, {-1, 0}}, {{0, -1}, {1, 0}}},
        // Column 0 needs no exchange, but after its elimination the pivot of column 1 is zero.
        {"zero pivot in the second column", {{1, 1, 0}, {1, 1, 1}, {0, 1, 1}}, {{0, 1, -1}, {1, -1, 1}, {-1, 1, 0}}},
        {"identity", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    };
    for (const InverseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix source = fromRows(c.source);
        // Its single entry is 0, which is singular. Inverting this object instead of the argument
        // would therefore write a message.
        Matrix bystander(1, 1);
        CoutCapture out;
        Matrix inverse = bystander.Inverse(source);
        EXPECT_EQ(out.text(), "");
        EXPECT_EQ(inverse.Column, static_cast<int>(c.inverse.size()));
        // Values such as 0.6 and -0.7 have no exact binary form, so a difference of a few rounding
        // units is allowed.
        expectNear(inverse, c.inverse, 1e-15);
        EXPECT_EQ(source.Elements, c.source);
        EXPECT_EQ(bystander.Elements, (Rows{{0}}));
    }
}

TEST(MatrixInverse, ASingularMatrixGivesTheMessageAndAZeroMatrix)
{
    // Elimination reaches an exact zero pivot in these matrices, with no rounding to blur it: {1,
    // 2} minus half of {2, 4} is {0, 0}. Nearly singular input is not covered here.
    const InverseCase cases[] = {
        {"zero 1x1", {{0}}, zeros(1, 1)},
        {"dependent rows", {{1, 2}, {2, 4}}, zeros(2, 2)},
        {"zero column", {{1, 0, 2}, {3, 0, 4}, {5, 0, 6}}, zeros(3, 3)},
        {"third row is the sum of the others", {{1, 0, 1}, {0, 1, 1}, {1, 1, 2}}, zeros(3, 3)},
    };
    for (const InverseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix source = fromRows(c.source);
        CoutCapture out;
        // Object and argument are the same matrix here, and the check of source below requires it
        // to stay as it was, so the elimination must run on a copy.
        Matrix inverse = source.Inverse(source);
        EXPECT_EQ(out.text(), "Error: the matrix is singular, it has no inverse. It returns an empty matrix \n");
        EXPECT_EQ(inverse.Column, static_cast<int>(c.inverse.size()));
        EXPECT_EQ(inverse.Elements, c.inverse);
        EXPECT_EQ(source.Elements, c.source);
    }
}

TEST(MatrixInverse, EdgeShapesAndValues)
{
    Matrix bystander(1, 1);
    // A single capture spans both inversions and is read at the end, so neither the 0x0 matrix nor
    // the one with NaN may report a singular matrix.
    CoutCapture out;
    Matrix empty(0, 0);
    Matrix emptyInverse = bystander.Inverse(empty);
    EXPECT_EQ(emptyInverse.Row, 0);
    EXPECT_EQ(emptyInverse.Column, 0);
    EXPECT_TRUE(emptyInverse.Elements.empty());

    // An unknown value is carried into the result rather than passed off as a singular matrix.
    Matrix unknown = fromRows({{0, 1}, {nan, 0}});
    Matrix unknownInverse = bystander.Inverse(unknown);
    // Without this check an empty result would pass the loop with nothing compared.
    ASSERT_EQ(unknownInverse.Elements.size(), 2u);
    for (const std::vector<double>& row : unknownInverse.Elements)
        for (double value : row)
            EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(out.text(), "");
}

TEST(MatrixArithmetic, AnOperandWithoutStorageRaisesOutOfRange)
{
    Matrix full = fromRows({{1, 2}, {3, 4}});
    // Row and Column are both 2 although no row is stored, so the counts fit those of full and no
    // shape message is due. The exception has to come from reaching for an element that is not
    // there.
    Matrix unstored(2, 2, 'x');
    CoutCapture out;
    EXPECT_THROW(full + unstored, std::out_of_range);
    EXPECT_THROW(unstored + full, std::out_of_range);
    EXPECT_THROW(full - unstored, std::out_of_range);
    EXPECT_THROW(unstored - full, std::out_of_range);
    EXPECT_THROW(full * unstored, std::out_of_range);
    EXPECT_THROW(unstored * full, std::out_of_range);
    EXPECT_THROW(full.TM(unstored), std::out_of_range);
    EXPECT_THROW(full.Inverse(unstored), std::out_of_range);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(full.Elements, (Rows{{1, 2}, {3, 4}}));
}

// Random strictly diagonally dominant matrices are well conditioned (the inverse has a row-sum
// norm below 2). Their rows are then put in another order so that the elimination has to exchange
// rows; in a triangular one the entries below the diagonal are exact zeros, so the pivot of every
// later column is exactly zero unless the right row is brought up.
enum class RowOrder { AsBuilt, Reversed, Shuffled };

// The seed fixes the engine's sequence, but the standard leaves the algorithms of the
// distributions to the library, so another standard library may build other matrices from the same
// seed.
struct PropertyCase {
    int size;
    bool upperTriangular;
    RowOrder order;
    unsigned seed;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// PropertyCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const PropertyCase& c, std::ostream* out)
{
    *out << c.size << " x " << c.size << (c.upperTriangular ? " triangular" : "") << ", seed " << c.seed;
}

// Builds each row around its diagonal and reorders the rows last, because dominance depends on
// where the diagonal stands. All random values come from one engine in a fixed order, so adding or
// moving a draw changes the matrices of the seeded cases.
Rows wellConditioned(const PropertyCase& c)
{
    std::mt19937 random(c.seed);
    std::uniform_real_distribution<double> offDiagonal(-1.0, 1.0);
    // The lower end 0.5 is what limits the inverse: its row-sum norm is at most 1 / 0.5 = 2. A
    // smaller margin would weaken the ground for the tolerances used below.
    std::uniform_real_distribution<double> margin(0.5, 1.5);
    std::bernoulli_distribution negative(0.5);
    const std::size_t n = static_cast<std::size_t>(c.size);
    Rows rows(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        double magnitude = 0.0;
        // A triangular row starts right of the diagonal and leaves the zeros before it untouched.
        // Its last row has no such entries, so the diagonal there is the margin alone.
        for (std::size_t j = c.upperTriangular ? i + 1 : 0; j < n; ++j)
            if (j != i) {
                rows[i][j] = offDiagonal(random);
                magnitude += std::fabs(rows[i][j]);
            }
        // Off-diagonal entries 0.5 and -0.25 with a margin of 1 give 1.75 or -1.75. The random
        // sign makes the elimination meet negative pivots as well.
        rows[i][i] = (negative(random) ? -1.0 : 1.0) * (magnitude + margin(random));
    }
    if (c.order == RowOrder::Reversed)
        std::reverse(rows.begin(), rows.end());
    if (c.order == RowOrder::Shuffled)
        std::shuffle(rows.begin(), rows.end(), random);
    return rows;
}

class MatrixInverseProperty : public testing::TestWithParam<PropertyCase> {};

// Multiplying from both sides and inverting twice needs no known inverse to compare with. The
// object Inverse is called on plays no part, so a serves for both calls.
TEST_P(MatrixInverseProperty, InvertsFromBothSidesAndBack)
{
    const Rows rows = wellConditioned(GetParam());
    const int n = GetParam().size;
    Matrix a = fromRows(rows);
    Matrix identity(n, n, 'I');
    CoutCapture out;
    Matrix inverse = a.Inverse(a);
    Matrix twice = a.Inverse(inverse);
    EXPECT_EQ(out.text(), "");

    // For n = 16 this allows 1.6e-11 on the products and, multiplied by n once more, 2.56e-10 on
    // the matrix inverted twice.
    const double tolerance = 1e-12 * n;
    Matrix right = a * inverse;
    Matrix left = inverse * a;
    expectNear(right, identity.Elements, tolerance);
    expectNear(left, identity.Elements, tolerance);
    // The entries grow with n, so the tolerance on the matrix itself does too.
    expectNear(twice, rows, tolerance * n);
}

// Builds names such as n8_Triangular_Reversed_seed10. GoogleTest accepts letters, digits and
// underscores here and requires the names to be unique within the suite.
std::string propertyName(const testing::TestParamInfo<PropertyCase>& info)
{
    const char* order = info.param.order == RowOrder::AsBuilt    ? "AsBuilt"
                        : info.param.order == RowOrder::Reversed ? "Reversed"
                                                                 : "Shuffled";
    return "n" + std::to_string(info.param.size) + (info.param.upperTriangular ? "_Triangular_" : "_Full_") + order +
           "_seed" + std::to_string(info.param.seed);
}

// The triangular cases are never AsBuilt, since in that order their pivots are already in place
// and no exchange would be forced. Each case has its own seed, which also keeps the names
// distinct.
INSTANTIATE_TEST_SUITE_P(RandomWellConditioned, MatrixInverseProperty,
                         testing::Values(PropertyCase{1, false, RowOrder::AsBuilt, 1},
                                         PropertyCase{2, false, RowOrder::Reversed, 2},
                                         PropertyCase{3, false, RowOrder::Shuffled, 3},
                                         PropertyCase{6, false, RowOrder::AsBuilt, 4},
                                         PropertyCase{8, false, RowOrder::Shuffled, 5},
                                         PropertyCase{16, false, RowOrder::Reversed, 6},
                                         PropertyCase{2, true, RowOrder::Reversed, 7},
                                         PropertyCase{3, true, RowOrder::Reversed, 8},
                                         PropertyCase{5, true, RowOrder::Shuffled, 9},
                                         PropertyCase{8, true, RowOrder::Reversed, 10},
                                         PropertyCase{12, true, RowOrder::Shuffled, 11}),
                         propertyName);

} // namespace
