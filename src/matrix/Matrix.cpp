#include "matrix/Matrix.h"

#include <cmath>
#include <cstddef>
#include <functional>
#include <iostream>

namespace {

// Index-tested element of a row store. A negative index turns into a huge size_t, which the
// vector's own range test rejects like any other index past the end.
double& element(std::vector<std::vector<double>>& rows, int row, int column)
{
    return rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
}

// left op right, element by element, for two matrices of one shape. Another shape gets the message
// and a matrix of zeros of the left one's shape.
template <class Operation>
Matrix elementwise(Matrix& left, Matrix& right, Operation operation, const char* mismatch)
{
    Matrix result(left.Row, left.Column);
    if (left.Row != right.Row || left.Column != right.Column) {
        std::cout << mismatch << "\n";
        return result;
    }
    for (int i = 0; i < left.Row; ++i)
        for (int j = 0; j < left.Column; ++j)
            result(i, j) = operation(left.at(i, j), right.at(i, j));
    return result;
}

} // namespace

Matrix::Matrix(int rows, int columns) : Column(columns), Row(rows)
{
    if (rows <= 0)
        return;
    Elements.assign(static_cast<std::size_t>(rows),
                    std::vector<double>(columns > 0 ? static_cast<std::size_t>(columns) : 0, 0.0));
}

Matrix::Matrix(int rows, int columns, char kind) : Column(columns), Row(rows)
{
    if (kind != 'I' || rows <= 0)
        return;
    Elements.assign(static_cast<std::size_t>(rows),
                    std::vector<double>(columns > 0 ? static_cast<std::size_t>(columns) : 0, 0.0));
    for (int k = 0; k < rows && k < columns; ++k)
        Elements[static_cast<std::size_t>(k)][static_cast<std::size_t>(k)] = 1.0;
}

double Matrix::at(int row, int column)
{
    return element(Elements, row, column);
}

void Matrix::put(int row, int column, double value)
{
    element(Elements, row, column) = value;
}

double& Matrix::operator()(int row, int column)
{
    return element(Elements, row, column);
}

void Matrix::print()
{
    for (int i = 0; i < Row; ++i) {
        for (int j = 0; j < Column; ++j)
            std::cout << at(i, j) << " ";
        std::cout << "\n";
    }
}

void Matrix::operator=(Matrix other)
{
    if (Row != other.Row || Column != other.Column) {
        std::cout << " Error:  Matrix are not same size, they can not be equall " << "\n";
        return;
    }
    if (Row <= 0 || Column <= 0)
        return;
    for (int i = 0; i < Row; ++i)
        for (int j = 0; j < Column; ++j) {
            const double value = other.at(i, j);
            (*this)(i, j) = value;
        }
}

Matrix Matrix::operator+(Matrix right)
{
    return elementwise(*this, right, std::plus<double>(),
                       " Error:  Matrix are not same size, we can not add them then Sorry. No Action happend here ");
}

Matrix Matrix::operator-(Matrix right)
{
    return elementwise(*this, right, std::minus<double>(),
                       " Error:  Matrix are not same size, we can not do substration.  Sorry. No Action happend here ");
}

Matrix Matrix::operator*(Matrix right)
{
    if (Column != right.Row) {
        std::cout << " Error:  Matrix are not have condition to be multiplied.  Sorry. No Action happend here "
                  << "\n";
        return right;
    }
    Matrix result(Row, right.Column);
    if (Row <= 0 || right.Column <= 0)
        return result;
    // Each sum starts at 0.0 and adds its products in increasing k.
    for (int i = 0; i < Row; ++i)
        for (int j = 0; j < right.Column; ++j)
            for (int k = 0; k < right.Row; ++k)
                result(i, j) = result(i, j) + at(i, k) * right.at(k, j);
    return result;
}

Matrix Matrix::TM(Matrix source)
{
    Matrix result(source.Column, source.Row);
    if (source.Row <= 0 || source.Column <= 0)
        return result;
    for (int i = 0; i < source.Row; ++i)
        for (int j = 0; j < source.Column; ++j)
            result(j, i) = source.at(i, j);
    return result;
}

Matrix Matrix::Inverse(Matrix source)
{
    Matrix result(source.Row, source.Column);
    if (source.Row != source.Column) {
        std::cout << "Error: there is no invearse for a matrix with Row=!coulmn. It returns an empty matrix "
                  << "\n";
        return result;
    }
    const int n = source.Row;
    if (n <= 0)
        return result;

    // Gauss-Jordan elimination on [source | I].
    Matrix work(n, 2 * n);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            work(r, c) = source.at(r, c);
        work(r, n + r) = 1.0;
    }

    for (int i = 0; i < n; ++i) {
        // Partial pivoting: the row with the largest magnitude in column i becomes the pivot row.
        // A not-a-number candidate is taken at once, so that it reaches the result instead of
        // passing for a zero column.
        int pivot = i;
        double largest = std::fabs(work(i, i));
        for (int r = i + 1; r < n && !std::isnan(largest); ++r) {
            const double magnitude = std::fabs(work(r, i));
            if (magnitude > largest || std::isnan(magnitude)) {
                largest = magnitude;
                pivot = r;
            }
        }
        // No remaining row has an entry in column i, so the columns are dependent.
        if (largest == 0.0) {
            std::cout << "Error: the matrix is singular, it has no inverse. It returns an empty matrix "
                      << "\n";
            return result;
        }
        if (pivot != i)
            work.Elements.at(static_cast<std::size_t>(i)).swap(work.Elements.at(static_cast<std::size_t>(pivot)));

        for (int j = 0; j < n; ++j) {
            if (j == i)
                continue;
            const double factor = work(j, i) / work(i, i);
            for (int k = 0; k < 2 * n; ++k)
                work(j, k) = work(j, k) - work(i, k) * factor;
        }
    }

    for (int i = 0; i < n; ++i) {
        const double pivot = work(i, i);
        for (int k = 0; k < 2 * n; ++k)
            work(i, k) = work(i, k) / pivot;
    }

    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            result(r, c) = work(r, n + c);
    return result;
}
