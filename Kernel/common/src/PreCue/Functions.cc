/*
 * Converts an edgeless spatial graph to run-length coded bytes and back, and measures the distance
 * between two marked nodes. The raw form is a 4-byte node count n, then 5n + 9 four-byte words:
 * nine matrix elements, then all x, all y, all z, all ids and all group words. Encoder and decoder
 * must keep the same layout and scale factors.
 */
#include "Kernel/common/src/PreCue/Functions.h"

#include <cmath>
#include <vector>

#include "Kernel/common/src/PreImage/ByteCoders.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// x times 256 truncated toward zero; what no int32 holds (and not-a-number)
// becomes INT32_MIN, as the float coding stores it.
int32 fixed8(float valueA) {
  const double scaled = std::trunc(double(valueA) * 256.0);
  // The range test is negated so that not-a-number, which fails both comparisons, also lands here.
  // In range, 1.5 becomes 384 and -0.3 becomes -76.
  if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0)) {
    return int32(0x80000000u);
  }
  return static_cast<int32>(scaled);
}

// Maps 0..8 to the elements row by row, the order both directions rely on; iA is not checked.
float* matrixElement(ets_Float3DMat& mA, int32 iA) {
  float* const elements[9] = {&mA.m00E, &mA.m01E, &mA.m02E, &mA.m10E, &mA.m11E,
                              &mA.m12E, &mA.m20E, &mA.m21E, &mA.m22E};
  return elements[iA];
}

}  // namespace

ebs_ByteArr vpt_graphEncode(const egp_SpatialGraph& graphA) {
  if (graphA.numberOfEdges() > 0) {
    throw ert_Error(
        "ebs_ByteArr vpt_graphEncode( const egp_SpatialGraph& graphA ):\ngraph "
        "has edges; encoding of edges not implementd");
  }
  const int32 n = graphA.numberOfNodes();
  // Computed in 64 bits so the size test sees the true value. The total is 20n + 40 bytes, so two
  // nodes take 19 words and 80 bytes.
  const int64 columns = 5 * int64(n) + 9;
  const int64 bytes = 4 + 4 * columns;
  if (bytes > 0x7fffffff) {
    throw ert_Error(
        "ebs_ByteArr vpt_graphEncode( const egp_SpatialGraph& graphA ):\n%i "
        "nodes do not fit the coding",
        n);
  }
  ebs_ByteArr array(static_cast<int32>(bytes));
  uint8* p = array.arrPtrE;
  // The stride is the word count: word j has its bytes at j, j + s, j + 2s and j + 3s, so bytes of
  // equal rank sit together for the run-length coding.
  const int32 s = static_cast<int32>(columns);
  vpi_int32Encode(n, p, 1);
  uint8* column = p + 4;
  // A copy, since matrixElement takes a non-const reference and graphA is const.
  ets_Float3DMat matrix = graphA.principalMatE;
  for (int32 j = 0; j < 9; ++j) {
    vpi_floatEncode(*matrixElement(matrix, j) * 65536.0f, column + j, s);
  }
  for (int32 i = 0; i < n; ++i) {
    const ets_Float3DVec& position = graphA.position(i);
    vpi_int32Encode(fixed8(position.xE), column + 9 + i, s);
    vpi_int32Encode(fixed8(position.yE), column + 9 + n + i, s);
    vpi_int32Encode(fixed8(position.zE), column + 9 + 2 * n + i, s);
    vpi_int32Encode(graphA.id(i), column + 9 + 3 * n + i, s);
    // The top bit is dropped here and always set on decoding, so a group word of 5 comes back as
    // 0x80000005.
    vpi_int32Encode(int32(graphA.groupBF(i).wordE & 0x7FFFFFFFu),
                    column + 9 + 4 * n + i, s);
  }
  return vpi_rlEncode(array);
}

egp_SpatialGraph vpt_graphDecode(const ebs_ByteArr& dataA) {
  const char* const signature =
      "egp_SpatialGraph vpt_graphDecode( const ebs_ByteArr& dataA )";
  const ebs_ByteArr array = vpi_rlDecode(dataA);
  // Data too short for a count yields -1, which the next test refuses.
  const int32 n = array.size() >= 4 ? vpi_int32Decode(array.arrPtrE, 1) : -1;
  // The size must match exactly. The 64-bit product keeps a huge count from wrapping into a match,
  // and passing the test also bounds s below.
  if (n < 0 || int64(array.size()) != 20 * int64(n) + 40) {
    throw ert_Error("%s:\nsize mismatch", signature);
  }
  const int32 s = 5 * n + 9;
  const uint8* column = array.arrPtrE + 4;
  egp_SpatialGraph graph;
  for (int32 j = 0; j < 9; ++j) {
    *matrixElement(graph.principalMatE, j) =
        vpi_floatDecode(column + j, s) / 65536.0f;
  }
  for (int32 i = 0; i < n; ++i) {
    // The graph starts empty, so the node added in round i has index i.
    graph.addNode();
    graph.position(
        i, ets_Float3DVec(vpi_int32Decode(column + 9 + i, s) / 256.0f,
                          vpi_int32Decode(column + 9 + n + i, s) / 256.0f,
                          vpi_int32Decode(column + 9 + 2 * n + i, s) / 256.0f));
    graph.id(i, vpi_int32Decode(column + 9 + 3 * n + i, s));
    graph.groupBF(i).wordE =
        uint32(vpi_int32Decode(column + 9 + 4 * n + i, s)) | 0x80000000u;
  }
  return graph;
}

// Uses the first node with id 0 and the first with id 1; later duplicates are ignored. A missing
// one gives -1, which no real distance can equal.
float vpt_refDistance3D(const egp_SpatialGraph& graphA) {
  const ets_Float3DVec* first = nullptr;
  const ets_Float3DVec* second = nullptr;
  for (int32 i = 0; i < graphA.numberOfNodes() && (!first || !second); ++i) {
    if (first == nullptr && graphA.id(i) == 0) {
      first = &graphA.position(i);
    } else if (second == nullptr && graphA.id(i) == 1) {
      second = &graphA.position(i);
    }
  }
  if (first == nullptr || second == nullptr) return -1.0f;
  return static_cast<float>((*first - *second).norm());
}

void vpt_floatEncode(float valueA, uint8* pA, int32 strideA) {
  vpi_floatEncode(valueA, pA, strideA);
}

float vpt_floatDecode(const uint8* pA, int32 strideA) {
  return vpi_floatDecode(pA, strideA);
}
