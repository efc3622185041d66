#pragma once

class DenseMatrix;
class DenseVector;

// The singular value decomposition a = u · diag(w) · vᵀ by Golub-Kahan-Reinsch: Householder
// bidiagonalisation, then implicit-shift QR sweeps with the Wilkinson shift. For a of m × n and
// k = min(m, n), u becomes m × k, w k and v n × k (a matrix wider than tall is decomposed through
// its transpose); each is resized within its capacity when that suffices. The singular values
// are neither sorted nor made non-negative.
//
// Returns false, with w zero, when a holds a value that is not a finite number or the sweeps do
// not converge within 30 per singular value.
bool computeSVD(const DenseMatrix& a, DenseMatrix& u, DenseVector& w, DenseMatrix& v);
