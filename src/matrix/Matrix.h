#pragma once

#include <vector>

// A small dense matrix of doubles, stored row by row, with 0-based (row, column) indices.
// Element access is index-tested against the rows actually stored and lets std::out_of_range
// through to the caller. Shape errors of the arithmetic are reported on standard output and still
// return a matrix.
class Matrix {
public:
    int Column; // number of columns, as passed to the constructor
    int Row;    // number of rows, as passed to the constructor
    std::vector<std::vector<double>> Elements; // Elements[i][j] is row i, column j

    // All elements 0.0. A row count <= 0 stores no rows; a column count <= 0 gives empty rows.
    Matrix(int rows, int columns);
    // kind 'I' gives ones at (k, k) and zeros elsewhere; any other letter keeps the counts but
    // stores no rows at all, so every element access on such a matrix fails.
    Matrix(int rows, int columns, char kind);
    Matrix(const Matrix&) = default;
    virtual ~Matrix() = default;

    double at(int row, int column);
    void put(int row, int column, double value);
    double& operator()(int row, int column);
    // Every element followed by one blank, one line per row, in std::cout's current format.
    void print();
    // Copies the elements of a matrix of the same shape; any other shape is refused with a message.
    void operator=(Matrix other);

    Matrix operator+(Matrix right);
    Matrix operator-(Matrix right);
    Matrix operator*(Matrix right);
    // The transpose of the argument; the matrix it is called on is not read.
    Matrix TM(Matrix source);
    // The inverse of the argument, by Gauss-Jordan elimination with partial pivoting; the matrix it
    // is called on is not read. A non-square or singular argument gives a message and zeros.
    Matrix Inverse(Matrix source);
};
