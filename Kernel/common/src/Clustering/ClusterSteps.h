#ifndef KERNEL_COMMON_SRC_CLUSTERING_CLUSTERSTEPS_H_
#define KERNEL_COMMON_SRC_CLUSTERING_CLUSTERSTEPS_H_

#include <vector>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Runtime/Types.h"

class vcr_CueInfoBase;
class vcr_CueInfo;
class vcr_SimCache;
class vcr_ClustererCache;
class vcr_IdxSimArr;

// The neighbours the clustering steps read from a similarity cache: the
// records that have a row (a prefix of the table: records 0 to some count -
// 1), and for each such record every partner above the threshold with its
// similarity, partners ascending. The steps compute the similarities of
// records without a row from the table's relator.
class vcr_CacheRows {
 public:
  virtual ~vcr_CacheRows() {}
  virtual bool hasRow(int32 recordA) const = 0;
  virtual int32 rowSize(int32 recordA) const = 0;
  // Entry kA of the row: the partner's record index and the similarity.
  virtual int32 rowIndex(int32 recordA, int32 kA) const = 0;
  virtual float rowSim(int32 recordA, int32 kA) const = 0;
};

// The rows of a filled budgeted similarity cache.
class vcr_SimCacheRows : public vcr_CacheRows {
 public:
  explicit vcr_SimCacheRows(const vcr_SimCache& cacheA) : cacheE(cacheA) {}
  bool hasRow(int32 recordA) const override;
  int32 rowSize(int32 recordA) const override;
  int32 rowIndex(int32 recordA, int32 kA) const override;
  float rowSim(int32 recordA, int32 kA) const override;

 private:
  const vcr_SimCache& cacheE;
};

// The rows of a complete clusterer cache (checked for the table first):
// every record has one.
class vcr_ClustererCacheRows : public vcr_CacheRows {
 public:
  explicit vcr_ClustererCacheRows(const vcr_ClustererCache& cacheA);
  bool hasRow(int32) const override { return true; }
  int32 rowSize(int32 recordA) const override;
  int32 rowIndex(int32 recordA, int32 kA) const override;
  float rowSim(int32 recordA, int32 kA) const override;

 private:
  std::vector<const vcr_IdxSimArr*> rowsE;
};

// The steps of template clustering on one working table and the rows of its
// cache at threshold t, computing what the rows do not hold; every step
// reads a row where the record has one and otherwise compares templates, and
// both ways reach the same result. A record's pool-to-cluster similarity of
// -1.0 marks a cluster member; anything from -0.5 up a template that waits,
// tentatively attached to its cluster index (or to none, -1).
//
// Creation: densities, seed, grow, uncluster the rest, bestNeighbours,
// renumber (all of it: create). Assignment: assign. Merging:
// clusterDensities, representatives, representativeTable (to be clustered
// by the caller), join.
class vcr_ClusterSteps {
 public:
  vcr_ClusterSteps(vcr_CueInfoBase& tableA, const vcr_CacheRows& rowsA,
                   float thrA, float maxSimThrA);

  // How much a similarity sA adds to a density: 0 up to minA, 1 above 1,
  // else sA - minA, damped by max(0.01, 1 - sA) above maxA.
  static float proximity(float sA, float minA, float maxA);

  // Every pair above t adds its proximity to the densities of both records
  // and may make each the other's best neighbour (the first met of equal
  // similarities). The records start as the table's create left them.
  void densities();
  // The records of positive density, ascending.
  ebs_IntArr densityCandidates() const;
  // Seeds clusters 0, 1, ... from the densest candidates (moved to the
  // front), attaching their partners tentatively and absorbing the dense
  // ones; returns the number of seeds.
  int32 seed(ebs_IntArr& candidatesA);
  // Makes members, strongest attachment first, of the candidates from
  // position membersA on while their attachment exceeds t, keeping the
  // members of a cluster contiguous in the prefix; returns the number of
  // leading members.
  int32 grow(int32 membersA, ebs_IntArr& candidatesA);
  // Cluster index -1 for the candidates from position firstA on.
  void uncluster(int32 firstA, const ebs_IntArr& candidatesA);
  // Strongest best neighbour first: a candidate joins the cluster of its
  // best neighbour unless that cluster repels it.
  void bestNeighbours(const ebs_IntArr& candidatesA);
  // Dissolves clusters of one record and numbers the rest densely in order
  // of their old index; records in no cluster get confidence 0. Returns the
  // number of clusters.
  int32 renumber();
  // All of creation; the number of clusters.
  int32 create();

  // Seeding where every record has a row: the densest candidate (the first
  // on ties) seeds the next cluster, attaches its partners and absorbs the
  // dense ones; the seeds are moved to the front in their order. Returns
  // their number.
  int32 sow(ebs_IntArr& candidatesA);
  // The grow step for a table without repel groups where every record has
  // a row: the strongest waiting candidates are kept in a buffer of 64,
  // refilled by a scan of all candidates when it runs empty.
  int32 fastGrow(int32 membersA, ebs_IntArr& candidatesA);

  // Assignment: the clustered records become members (confidence 1) at the
  // front of sortedA (all records by cluster index, descending), every other
  // record attaches to the member cluster it is most similar to; returns
  // the number of members. Growing and unclustering the rest follow.
  int32 assignMembers(ebs_IntArr& sortedA);
  // All of assignment.
  void assign();

  // Merging: every pair of one cluster adds its proximity to both
  // densities.
  void clusterDensities();
  // Per cluster index 0 to maxId() the densest record (the first on ties);
  // a cluster index without a record throws "%s:\nindexing failure" with
  // signatureA.
  ebs_IntArr representatives(const char* signatureA) const;
  // The representatives, ascending, as records of a fresh table (the same
  // relator; working values reset, in no cluster); their record indices go
  // into recordsA.
  void representativeTable(const ebs_IntArr& representativesA,
                           ebs_IntArr& recordsA,
                           vcr_CueInfoBase& tableA) const;
  // After the representative table was clustered: every group of clusters
  // whose representatives share a cluster there takes the smallest of their
  // indices.
  void join(const ebs_IntArr& recordsA, const vcr_CueInfoBase& clusteredA);

  float sim(int32 aA, int32 bA) const;

 private:
  vcr_CueInfo& rec(int32 iA);
  const vcr_CueInfo& rec(int32 iA) const;
  // Tentative attachment of record cA to cluster clusterA at similarity sA
  // through a member of confidence confA.
  void attach(int32 cA, float sA, int32 clusterA, float confA);
  // Seeding: cA's density goes to 0 and its contributions leave the others
  // (without a row: the candidates from position fromA on).
  void absorb(int32 cA, const ebs_IntArr& candidatesA, int32 fromA);
  // The waiting record rA takes the best member cluster that does not repel
  // it (members: the row's, else candidate positions 0 to membersEndA - 1).
  void attachToBestMember(int32 rA, const ebs_IntArr& candidatesA,
                          int32 membersEndA);
  // The new member eA draws the waiting records towards its cluster.
  void attachPoolTo(int32 eA, const ebs_IntArr& candidatesA, int32 firstA);
  void offer(int32 uA, float sA, int32 eA);

  vcr_CueInfoBase& tableE;
  const vcr_CacheRows& rowsE;
  float thrE;
  float maxSimThrE;
};

#endif  // KERNEL_COMMON_SRC_CLUSTERING_CLUSTERSTEPS_H_
