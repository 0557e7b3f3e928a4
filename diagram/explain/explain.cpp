/*
 * Turns each line of a trace into an English sentence in two steps: the model's facts about the
 * line become a short code of template numbers and values, and that code is then filled into a
 * fixed table of wordings. LineCode chooses the templates and appends the tokens through Writer;
 * Explainer::Fill reads them back in the same order, calling itself for phrases within phrases,
 * and takes the objects' names from tables its constructor built. The two steps must therefore
 * agree, token by token, on the slots each table entry declares. WriteExplanation runs both over
 * the whole trace in line order.
 */
#include "explain.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace explain {
namespace {

using trace::Address;
using trace::Earlier;
using trace::Index;
using trace::kNone;
using trace::LineKind;
using trace::LineNumber;
using trace::ObjectKind;
using trace::TraceModel;

// The templates, by name. The order is the table's below, and a template's number is its place.
enum class TemplateName : std::uint8_t {
  // names
  NameGrid,
  // Used when the trace has a single grid, so the index alone tells the row; NameRowOfGrid adds
  // the grid's address when there are several.
  NameRow,
  NameRowOfGrid,
  NameRowAlone,
  // counts
  NoElements,
  OneElement,
  Elements,
  NoRows,
  OneRow,
  Rows,
  // joining
  Nothing,
  // Two phrases set side by side with nothing between them, so the clauses that go into it bring
  // their own "; " or ", ". Clauses writes it.
  Both,
  // what was at an address before
  EarlierBlock,
  EarlierRow,
  EarlierGrid,
  EarlierRowArray,
  AllocatorAgain,
  MadeWhere,
  RowArrayAgain,
  // storage
  StartsZeroed,
  // ItsBlock picks among these four by two questions: whether the address has been shown by the
  // line explained, and whether what the block holds rests on an open line.
  ItsBlockAt,
  ItsBlockUnseen,
  ItsBlockAtAssumed,
  ItsBlockUnseenAssumed,
  // a row made
  RowMadeInGrid,
  RowMadeAlone,
  RowObject,
  RowObjectAlone,
  // Chosen for a length line whose object the model could not settle; RowCount handles it itself,
  // so LineCode::Write lets that kind through its test for a missing object.
  RowCountUnsettled,
  // a grid made
  GridCount,
  GridCountUnsettled,
  RowsMadeBefore,
  Unfinished,
  GridObjectRows,
  GridObjectOneRow,
  GridObjectNoRows,
  // a re-size
  FreshZeroed,
  FreshEmpty,
  OldValuesGone,
  // These three close a re-size sentence. Whichever is chosen, its last slot is the new block as
  // an unshown reference, so RowCount writes that token once for the three.
  NewShownAt,
  NewNeverShown,
  NewRecordedHere,
  // This, ResizeReturned and Resize take the same slots in the same order, "Rppppp", so RowCount
  // can swap one for another without touching the tokens after it. ResizeAssumed names the length
  // before the row and needs its own order.
  ResizeByGrid,
  ResizeReturned,
  Resize,
  ResizeAssumed,
  // accesses
  GridAccess,
  GridAccessBad,
  HasNoRows,
  HasOneRow,
  HasTwoRows,
  HasRows,
  BeforeRowArray,
  PastRowArray,
  StopFollows,
  NoStopFollows,
  RowAccess,
  // The common access, with no closing clause: the same slots as RowAccess but for the last
  // phrase, so nothing may be written after its block.
  RowAccessPlain,
  FirstShown,
  ReusedBlock,
  AccessAssumed,
  RowAccessBad,
  HasNoElements,
  HasOneElement,
  HasTwoElements,
  HasElements,
  BeforeStart,
  PastEnd,
  // destruction
  RowDestroyedInGrid,
  ArrayGoesWithIt,
  RowsOfAssumedGrid,
  UnfinishedGridGivesUp,
  RowDestroyedAlone,
  RowDestroyedAssumed,
  StaticRow,
  GridDestroyed,
  OnLines,
  OnLine,
  TraceEndsAmongThem,
  TraceEndsBeforeIt,
  GridDestroyedOneRow,
  GridDestroyedEmpty,
  GridDestroyedAssumed,
  StaticGrid,
  // the stop
  Stop,
  StopInGrid,
  StopInRow,
  NeverDestroyedOne,
  NeverDestroyedMany,
  StaticsAmongThem,
  NothingLeft,
  StaticsFollow,
  // List builds an enumeration from these two: commas between the earlier items and "and" before
  // the last one.
  ListAnd,
  ListComma,
  ItemGrid,
  ItemGridEmpty,
  ItemRow,
  ItemMore,
  // the driver's lines
  DriverWrite,
  DriverWriteUnseen,
  DriverWriteStopped,
  DriverWriteUnfinished,
  DriverWritten,
  DriverWrittenNowhere,
  DriverRead,
  AsStored,
  AsReadBefore,
  ChangedUnseen,
  FirstShownZero,
  FirstShownNonZero,
  StoreUnseen,
  KeptOlder,
  ChangedOrOther,
  ByConstructor,
  ByResize,
  DriverReadNowhere,
  DriverBlockAssumed,
  DriverReadKept,
  DriverReadAgainstLabel,
  Rule,
  ReadBreak,
  Other,
  CutShort,
  Unsettled,
  // Not a template but the number of them, so it must stay last. A new template goes before it,
  // with its wording at the same place in the table. The underlying type is one byte, which limits
  // the count to 255.
  Count
};

// Sizes the table from the names. With fewer wordings than names, the entries left over at the end
// are empty, which TableFits refuses; with more, the initialiser does not compile.
constexpr std::size_t kTemplates = static_cast<std::size_t>(TemplateName::Count);

// All the wording. Each entry: the text, with "{}" for each shown slot, and the slots' letters
// (see explain.h). The sentences say why a line comes where it does in the terms of the language
// (members, array elements, std::exit) and of src/arrays.h, whose MakeArray value-initialises
// every element it makes.
constexpr std::array<Template, kTemplates> kTable = {{
    // names
    {"the grid at {}", "w"},
    {"row {}", "w"},
    {"row {} of the grid at {}", "ww"},
    {"the row at {}", "w"},
    // counts
    {"no elements", ""},
    {"1 element", ""},
    {"{} elements", "w"},
    {"no rows", ""},
    {"1 row", ""},
    {"{} rows", "w"},
    // joining
    {"", ""},
    {"{}{}", "pp"},
    // what was at an address before
    {"the block that {} gave back at line {}", "rw"},
    {"{}, destroyed at line {}", "rw"},
    {"{}, destroyed at line {}", "gw"},
    {"the row array of {}, given back at line {}", "gw"},
    {"; this memory was given back before, as {}: the allocator may reuse memory once it is freed",
     "p"},
    {"; it is made at the address of {}, as that memory was free again", "p"},
    {"; the row array's memory was given back before, as {}: the allocator may reuse memory once "
     "it is freed",
     "p"},
    // storage
    {", every element 0 to start with (MakeArray value-initialises them)", ""},
    {"its block for {} at {}", "pB"},
    {"its block for {}, whose address the trace never shows", "pX"},
    {"its block for {} at {} (assumed: which block it holds rests on line {}, which the trace "
     "leaves open)",
     "pBw"},
    {"its block for {}, whose address the trace never shows (assumed: which block it holds rests "
     "on line {}, which the trace leaves open)",
     "pXw"},
    // a row made
    // A row's name and a grid's hold their addresses, which their own lines show only later: until
    // then the sentences say what the object is without naming it.
    {"Row {} of a grid still being made is constructed with {}, and Array1D's constructor prints "
     "its length (len1): the row is an element of that grid's member arr2, an array of rows, and "
     "members are made before a constructor's body runs, so Array2D's constructor makes the whole "
     "array first, each row as Array1D(0), from the first to the last, before the grid prints "
     "anything (its own lines begin at line {}); the next line shows the row's address and its "
     "storage's.",
     "wYpwX"},
    {"A row is constructed with {}, and Array1D's constructor prints its length (len1); the next "
     "line shows the row's address and its storage's.",
     "YpX"},
    {"Row {} of a grid still being made is at {} (this), and the storage it owns (arr1) is a block "
     "for {} at {}{}{}.",
     "wYwpBpp"},
    {"The row is at {} (this), and the storage it owns (arr1) is a block for {} at {}{}{}.",
     "YwpBpp"},
    {"A row's length (len1 {}), printed by Array1D's constructor or by Setlen, but the trace ends "
     "right after it, so whether a row is made or re-sized here, and which, the trace does not "
     "settle.",
     "w"},
    // a grid made
    {"A grid is constructed with {}, and Array2D's constructor body prints its length (len2){}; "
     "the "
     "next line shows its address and its row array's.",
     "Zpp"},
    {"A grid's length (len2 {}), but the trace ends right after it, before the grid's own line: "
     "the rows made before it are left as rows not yet part of a grid.",
     "w"},
    {": its member arr2, the row array with its rows, was made before this body ran, on lines {} "
     "to {}",
     "ww"},
    {"; a re-size of its rows fails part-way, so its constructor never finishes", ""},
    {"The grid is at {} (this2), and its row array (arr2) is at {}: row 0 is there and row 1 at "
     "{}, {} bytes on, the size of one row (sizeof(Array1D)){}.",
     "ZwAwwp"},
    {"The grid is at {} (this2), and its row array (arr2), of 1 row, is at {}; the second address, "
     "{}, is only where a row 1 would be, not a row{}.",
     "ZwAwp"},
    {"The grid is at {} (this2), with no rows: its row array (arr2) is an empty array at {}, and "
     "the second address, {}, is only worked out, not a row{}.",
     "ZwAwp"},
    // a re-size
    {"the row gets fresh storage, every element of it 0 (MakeArray value-initialises them), ", ""},
    {"the row gets fresh storage for no elements, ", ""},
    {": nothing is copied over, so the values stored in the old elements are gone", ""},
    {"the new block's address shows at the first access to it, on line {}", "wX"},
    {"the trace never shows the new block's address, as no element of it is accessed", "X"},
    {"the recorder saw the new block at {}", "bX"},
    {"Array2D's constructor body re-sizes each of its rows in turn, after the grid's own lines: "
     "{} to {} (Setlen); {}and gives back {}{}; {}.",
     "Rppppp"},
    {"{}, to which the grid's operator[] returned a reference on the line before, is re-sized to "
     "{} (Setlen): {}and gives back {}{}; {}.",
     "Rppppp"},
    {"{} is re-sized to {} (Setlen): {}and gives back {}{}; {}.", "Rppppp"},
    {"A row is re-sized to {} (Setlen), and the line does not say which: it is taken to be {}, the "
     "likeliest row that agrees with the rest of the trace, which does not settle it; {}and gives "
     "back {}{}; {}.",
     "pRpppp"},
    // accesses
    {"{} returns a reference to its row {} (Array2D's operator[]: the index is within its {}), the "
     "row at {}.",
     "gwpH"},
    {"{} is asked for row {} (Array2D's operator[]), but {}: that row would be at {}, {}{}.",
     "gwpwpp"},
    {"it has no rows, so no index is valid", ""},
    {"it has 1 row, so only index 0 is valid", ""},
    {"it has 2 rows, so only indices 0 and 1 are valid", ""},
    {"it has {} rows, so only indices 0 to {} are valid", "ww"},
    {"before the start of its row array", ""},
    {"past the end of its row array", ""},
    {"; operator[] does not return, and the stop follows", "S"},
    {"; yet the trace shows no stop after it", ""},
    {"{} returns a reference to element {} of its {} (Array1D's operator[]), at {} in its block at "
     "{}{}.",
     "rEpwBp"},
    {"{} returns a reference to element {} of its {} (Array1D's operator[]), at {} in its block at "
     "{}.",
     "rEpwB"},
    {"; this is the first line to show where that block is{}", "p"},
    {", and this memory was given back before, as {}: the allocator may reuse memory once it is "
     "freed",
     "p"},
    {"; the line does not name the row: by its length and its block's address it is taken to be "
     "this one, the likeliest that agrees with the rest of the trace, which does not settle it",
     ""},
    {"{} is asked for element {} (Array1D's operator[]), but {}: that element would be at {}, {} "
     "its block at {}{}.",
     "rwpwpbp"},
    {"it has no elements, so no index is valid", ""},
    {"it has 1 element, so only index 0 is valid", ""},
    {"it has 2 elements, so only indices 0 and 1 are valid", ""},
    {"it has {} elements, so only indices 0 to {} are valid", "ww"},
    {"before the start of", ""},
    {"past the end of", ""},
    // destruction
    {"{}, at {}, is destroyed: its grid's row array destroys its rows from the last to the first, "
     "as the elements of an array are destroyed, and Array1D's destructor prints this line in its "
     "body, before its member arr1 gives back {}{}.",
     "Rhpp"},
    {"; it is the array's first row, the last to go, so the row array at {} is released after it",
     "A"},
    {"; the line does not say which grid's row this is: it is taken to be one of the grid taken "
     "for the grid's destructor line before, which the trace does not settle either",
     ""},
    {"A re-size of the rows of {} has failed (MakeArray threw, for a negative length or storage "
     "that could not be had; the trace shows no line for it), so its constructor is left by the "
     "exception, and its member arr2, already made, is destroyed, as members made so far are: the "
     "row array destroys its rows from the last to the first, and {}, at {}, goes first and gives "
     "back {}{}.",
     "GRhpp"},
    {"{} is destroyed: Array1D's destructor prints this line in its body, before its member arr1 "
     "gives back {}{}.",
     "Rpp"},
    {"; the line does not say which row: it is taken to be this one, the likeliest that agrees "
     "with "
     "the rest of the trace, which does not settle it",
     ""},
    {"; after the stop only static objects are destroyed (std::exit runs their destructors), so "
     "the "
     "row this line destroys is a static one",
     ""},
    {"{} is destroyed: Array2D's destructor prints this line in its body, and then its member arr2 "
     "is destroyed, which destroys its {} from the last to the first{} and then releases the row "
     "array{}.",
     "Gppp"},
    {" (lines {} to {})", "ww"},
    {" (line {})", "w"},
    {" (though the trace ends before all of them)", ""},
    {" (though the trace ends before it)", ""},
    {"{} is destroyed: Array2D's destructor prints this line in its body, and then its member arr2 "
     "is destroyed, which destroys its one row{} and then releases the row array{}.",
     "Gpp"},
    {"{} is destroyed: Array2D's destructor prints this line in its body; its member arr2 holds no "
     "rows, so the empty row array at {} is released at once{}.",
     "GAp"},
    {"; the line does not say which grid: it is taken to be this one, the likeliest that agrees "
     "with the rest of the trace, which does not settle it",
     ""},
    {"; after the stop only static objects are destroyed (std::exit runs their destructors), so "
     "the "
     "grid this line destroys is a static one",
     ""},
    // the stop
    {"The stop: {}, so operator[] prints this line and calls std::exit, which ends the program "
     "without unwinding the stack: no automatic object is destroyed, so none prints a destructor "
     "line (static objects still are destroyed){}.",
     "ppS"},
    {"index {} is out of range for {}, on line {}", "wgw"},
    {"index {} is out of range for {}, on line {}", "wrw"},
    {"; {} is never destroyed", "p"},
    {"; {} are never destroyed", "p"},
    {"; of {}, alive here, only the static ones are destroyed after this line, and which those are "
     "the trace does not settle",
     "p"},
    {", and nothing is left alive here", ""},
    {", and the destructor lines after this one are static objects'", ""},
    {"{} and {}", "pp"},
    {"{}, {}", "pp"},
    {"{} with its {}", "gp"},
    {"{}", "g"},
    {"{}", "r"},
    {"{} more", "w"},
    // the driver's lines
    {"The driver says it will store {} (cnt) at k {}, p {}: the operator[] lines that follow reach "
     "element {} of {}, in its block at {}, and the store is done at line {}{}.",
     "wwwerbwp"},
    {"The driver says it will store {} (cnt) at k {}, p {}: the operator[] lines that follow reach "
     "element {} of {}, in its block, whose address the trace has not shown yet, and the store is "
     "done at line {}{}.",
     "wwwerXwp"},
    {"The driver says it will store {} (cnt) at k {}, p {}, but the program stops before the store "
     "is done.",
     "www"},
    {"The driver says it will store {} (cnt) at k {}, p {}, but the trace does not show the store "
     "done.",
     "www"},
    {"The store is done: element {} of {}, in its block at {}, now holds {}{}.", "WrBwp"},
    {"The driver's line for a store done, but no element access came before it to say where the "
     "value went.",
     ""},
    {"The driver prints, through {}, the value {} that it read from element {} of {}, in its block "
     "at {}{}{}.",
     "wwVrBpp"},
    {", the value stored there at line {}", "w"},
    {", as read there before, at line {}", "w"},
    {", though the trace last showed {} there, at line {}: a write that the trace does not show "
     "changed it{}",
     "wwp"},
    {", the first value the trace shows there: it is 0 because {} gave the row this block as fresh "
     "storage, every element 0 (MakeArray value-initialises them)",
     "p"},
    {", the first value the trace shows there: {} gave the row this block as fresh storage, every "
     "element 0 (MakeArray value-initialises them), so a write that the trace does not show stored "
     "it{}",
     "pp"},
    {", as a store through the reference that an operator[] returns prints no line of its own, "
     "whether made at once (g[k][p] = v) or through a reference kept from an earlier operator[]",
     ""},
    {", though the trace shows {} there since line {}: the driver printed a value it kept from "
     "an earlier read, which is not taken as the element's",
     "ww"},
    {", though the trace last showed {} there, at line {}: a write that the trace does not show "
     "may have changed it, or what the driver printed under this label is not the element itself "
     "(a sum, say)",
     "ww"},
    {"the row's constructor, at line {},", "w"},
    {"the re-size at line {}", "w"},
    {"The driver prints, through {}, a value read back, {}, but neither an element access right "
     "before it nor one to the element its label names in storage still held says where from "
     "(a value kept from storage given back since is no element's now).",
     "ww"},
    {"; which row's block the access reached is taken to be this one, the likeliest that agrees "
     "with the rest of the trace, which does not settle it",
     ""},
    {"; the line does not come right after the access that read it: by its label, arr[{}][{}], it "
     "is taken to be of the element the last such access reached, read into a value or a reference "
     "that the driver kept, which the trace does not settle (a value kept may be older than the "
     "element's)",
     "ww"},
    {"; its label, arr[{}][{}], names another element than the access right before it reached, "
     "which is taken to be the one read: the trace does not settle which",
     "ww"},
    {"A rule of hyphens that the driver prints between the parts of its run; it changes nothing.",
     ""},
    {"The empty line that ends the driver's printf read, whose format ends with two line ends; it "
     "changes nothing.",
     ""},
    {"This line is the program's own output, not a trace line: it is not traced, and nothing "
     "changes.",
     ""},
    {"The output ends in the middle of this line, with no line end after it and too little of it "
     "to read (the program ended while writing it, or the output was cut off): it is left out, and "
     "nothing changes.",
     ""},
    {"A trace line of the classes, but the trace, as far as it goes, does not settle which object "
     "it is about.",
     ""},
}};

// X, Y and Z refer to a block, a row and a grid, and S to the stop, without putting words in the
// sentence. They have no "{}" in the text, yet each still takes one token of the code.
constexpr bool ShownSlot(char slot) {
  return slot != 'X' && slot != 'Y' && slot != 'Z' && slot != 'S';
}

// Every template has one "{}" for each shown slot, only known letters, and words (but the one
// that joins nothing): a table that does not fit its names fails to compile.
constexpr bool Fits(const Template& wording) {
  // Holes are counted in the text and shown slots in the letters, each on its own, and compared at
  // the end. RowMadeInGrid has the letters "wYpwX": w, p and w are shown, which makes 3, and its
  // text has 3 holes.
  std::size_t holes = 0;
  for (std::size_t at = wording.text.find("{}"); at != std::string_view::npos;
       at = wording.text.find("{}", at + 2)) {
    ++holes;
  }
  std::size_t shown = 0;
  for (const char slot : wording.slots) {
    // Fill treats a letter it has no case for as a plain word, so an unknown letter has to be
    // stopped here, at compile time, or it would lose its reference silently. A new letter must be
    // added both here and in Fill.
    if (std::string_view("wgGrRhHbBaAeEWVpXYZS").find(slot) == std::string_view::npos) {
      return false;
    }
    shown += ShownSlot(slot) ? 1 : 0;
  }
  return holes == shown;
}

// Checks slots and emptiness, not meaning: two entries with fitting slots that changed places
// would still pass. The order of the names and of the table has to be kept in step by hand.
constexpr bool TableFits() {
  for (std::size_t i = 0; i < kTemplates; ++i) {
    // Exactly one wording may be empty, the one for Nothing. That also catches a forgotten entry,
    // since it would leave an empty one at the end of the array.
    const bool empty = kTable[i].text.empty();
    if (!Fits(kTable[i]) || empty != (i == static_cast<std::size_t>(TemplateName::Nothing))) {
      return false;
    }
  }
  return true;
}
static_assert(TableFits(), "every template's slots must match its words");

const std::vector<Template>& Table() {
  // A copy of the constexpr table as a vector, made at the first call and kept for the rest of the
  // run, so references to it stay valid.
  static const std::vector<Template> table(kTable.begin(), kTable.end());
  return table;
}

// Each template's words between its shown slots, found once.
const std::vector<std::vector<std::string_view>>& Pieces() {
  // The views point into the string literals of the table, which live as long as the program, so
  // they can be kept. Splitting once spares Fill a search through the words for each sentence.
  static const std::vector<std::vector<std::string_view>> pieces = [] {
    std::vector<std::vector<std::string_view>> all;
    for (const Template& wording : kTable) {
      std::vector<std::string_view> between;
      std::string_view text = wording.text;
      for (std::size_t hole = text.find("{}"); hole != std::string_view::npos;
           hole = text.find("{}")) {
        between.push_back(text.substr(0, hole));
        // Drops the words just taken and the two characters of the hole, so the next search starts
        // after it.
        text.remove_prefix(hole + 2);
      }
      // The words after the last hole, empty or not, are a piece too, so a template has one more
      // piece than shown slots. "{} with its {}" gives "", " with its " and "". Fill relies on
      // this for its last append.
      between.push_back(text);
      all.push_back(std::move(between));
    }
    return all;
  }();
  return pieces;
}

// The deepest code comes from a stop with static objects and more than three others left alive:
// the sentence is depth 0, Both 1, NeverDestroyedMany 2, the nested list 3 to 5, its third item 6
// and that item's row count 7. The limit ends the recursion for a code that does not come from
// LineCode.
constexpr int kMostDepth = 16;  // phrases within phrases: far more than any code uses
// Bounds the work for one read: without it, a long trace that keeps reading elements of one large
// block could search back through the whole block's history each time.
constexpr std::size_t kMostValuesBack = 4096;  // values looked back at for a read's element
// Objects beyond this number are counted but not kept, and the list ends with how many more there
// are.
constexpr std::size_t kMostListed = 3;         // objects named in the stop's list

// The letters whose token is an element's index. Fill gives these references their block once the
// whole template is read.
bool IsElementSlot(char slot) { return slot == 'e' || slot == 'E' || slot == 'W' || slot == 'V'; }

}  // namespace

const std::vector<Template>& Templates() { return Table(); }

bool Shown(char slot) { return ShownSlot(slot); }

// Gives the wording with one "{}" where the line that left the question open goes; AssumedWords
// fills it in. Callers that want to show the line in another way can take the bare wording.
std::string_view AssumedWording(trace::ObjectKind kind, trace::Unsettled why) {
  using trace::ObjectKind;
  using trace::Unsettled;
  // A row array lives and dies with its grid, so it shares the grid's wording. A row and a block
  // share the other one, except where a block has words of its own.
  const bool grid = kind == ObjectKind::Grid || kind == ObjectKind::RowArray;
  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when a reason is added; the empty text after the switch is for values outside the enumeration.
  switch (why) {
    case Unsettled::WhichWasDestroyed:
      return grid ? "which grid the destructor line at {} destroyed"
                  : "which row the destructor line at {} destroyed";
    case Unsettled::WhatBecameOfIt:
      if (kind == ObjectKind::Block) {
        return "whether {} meant its row or another, nor what became of this block from then on";
      }
      return grid ? "whether {} meant this grid or another, nor what became of it from then on"
                  : "whether {} meant this row or another, nor what became of it from then on";
    case Unsettled::WhichRowTookIt:
      return "which row took this block at {} (re-size and element lines name no row)";
    case Unsettled::WhichBlockWasShown:
      return "that the access at {} reached this block: another of its length was held then";
    case Unsettled::WhenGivenBack:
      return "that {} gave this block back: it could have meant another row";
    case Unsettled::WhatWasThereBefore:
      return "when what lived at this address before went: the line that ended it, {}, is open";
    case Unsettled::WhereValuesWent:
      return "that the value at {} is of this block: the access before it could have reached "
             "another, or the value printed was kept from another access";
  }
  return "";
}

std::string AssumedWords(trace::ObjectKind kind, const trace::Assumption& assumption) {
  std::string words(AssumedWording(kind, assumption.why));
  const std::size_t slot = words.find("{}");
  // The empty text has no hole, and replacing at npos would throw, so that case returns the words
  // as they are.
  if (slot != std::string::npos) {
    words.replace(slot, 2, "line " + std::to_string(assumption.from));
  }
  return words;
}

namespace {

// Appends a code's tokens, one at a time.
class Writer {
 public:
  // Keeps a reference and appends to the caller's string without clearing it, so the string must
  // outlive the writer.
  explicit Writer(std::string& code) : code_(code) {}

  // A template goes into the code as its place in the enumeration, which is where Fill looks it
  // up. Adding or moving names therefore changes the codes: "1 2" means "row 2" only while NameRow
  // is number 1.
  void Use(TemplateName t) { Number(static_cast<std::int64_t>(t)); }
  void Number(std::int64_t value) {
    // The longest 64-bit value, the most negative one, takes 20 characters with its sign, so the
    // conversion cannot run out of room and its error is not looked at.
    std::array<char, 24> digits{};
    auto* const end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    Word(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
  }
  // Writes an object's place in the model's list. The code does not say whether it is a grid, a
  // row or a block: the slot letter that the token lands on decides.
  void Object(Index index) { Number(static_cast<std::int64_t>(index)); }
  void Hex(Address address) { Word(trace::Hex(address)); }
  // A word must not contain a space, as tokens are split at spaces and one word would become two.
  void Word(std::string_view word) {
    // No separator goes before the first token, nor after a line end, so a caller may gather
    // several codes in one string, one to a line. A leading space would read back as an empty
    // token.
    if (!code_.empty() && code_.back() != '\n') {
      code_ += ' ';
    }
    code_ += word;
  }

 private:
  std::string& code_;
};

}  // namespace

void NameTable::push_back(std::string_view name) {
  // Ends are kept as 32-bit offsets, so the joined text has to stay within that range. The test
  // subtracts instead of adding, which cannot wrap: the text already stored has passed the same
  // test.
  if (name.size() > std::numeric_limits<std::uint32_t>::max() - text_.size()) {
    throw std::length_error("names longer than 4 GiB in all");
  }
  text_ += name;
  // The names are joined in one string, and only where each one ends is recorded: after "ab" and
  // "cde" the ends are 2 and 5. A name's index is the order it was appended in.
  ends_.push_back(static_cast<std::uint32_t>(text_.size()));
}

// Works out each object's name and address text once, through the same templates the sentences
// use. The tables are filled in the model's order, so an index from a code finds its object's
// entry directly.
Explainer::Explainer(const TraceModel& model, const trace::TraceInput& input)
    : model_(model), input_(input) {
  std::string code;
  std::string name;
  // Renders one name by calling Fill itself and not Render, which would give it a capital: a name
  // has to read "row 2" in the middle of a sentence too. The name templates hold plain words only,
  // so Fill looks nothing up in the tables that are still being filled.
  const auto named = [&](const std::string& of) {
    name.clear();
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    while (start <= of.size()) {
      // find returns npos when no space is left, and the minimum turns that into the end of the
      // code, so the last token is taken like the others.
      const std::size_t end = std::min(of.find(' ', start), of.size());
      tokens.push_back(std::string_view(of).substr(start, end - start));
      start = end + 1;
    }
    Index lastBlock = kNone;
    Fill(tokens, 0, name, nullptr, lastBlock, 0);
    return name;
  };
  // An address takes at most 16 hex digits; a name takes more, how many is not known.
  constexpr std::size_t kHexDigits = 16;
  gridNames_.reserve(model.grids().size(), 0);
  rowArrays_.reserve(model.grids().size(), kHexDigits * model.grids().size());
  rowNames_.reserve(model.rows().size(), 0);
  rowAddresses_.reserve(model.rows().size(), kHexDigits * model.rows().size());
  blocks_.reserve(model.blocks().size(), kHexDigits * model.blocks().size());
  for (const trace::Grid& grid : model.grids()) {
    code.clear();
    Writer writer(code);
    writer.Use(TemplateName::NameGrid);
    writer.Hex(grid.address);
    gridNames_.push_back(named(code));
    // The row array is named by the address of its first row, where an array begins.
    rowArrays_.push_back(trace::Hex(grid.firstRow));
  }
  // With one grid "row 2" is clear; with two or more each row's name also carries its grid's
  // address. The choice is made once for the whole trace, so a row has one name from the first
  // sentence to the last.
  const bool severalGrids = model.grids().size() > 1;
  for (const trace::Row& row : model.rows()) {
    rowAddresses_.push_back(trace::Hex(row.address));
    code.clear();
    Writer writer(code);
    if (row.grid == kNone) {
      writer.Use(TemplateName::NameRowAlone);
      writer.Hex(row.address);
    } else if (severalGrids) {
      writer.Use(TemplateName::NameRowOfGrid);
      writer.Number(row.indexInGrid);
      writer.Hex(model.grids()[row.grid].address);
    } else {
      writer.Use(TemplateName::NameRow);
      writer.Number(row.indexInGrid);
    }
    rowNames_.push_back(named(code));
  }
  for (const trace::Block& block : model.blocks()) {
    // A block whose address is not known gets an empty text instead of being left out, which keeps
    // the table in step with the model's indices. Sentences about such a block use a template with
    // the unshown X.
    blocks_.push_back(block.address ? trace::Hex(*block.address) : std::string());
  }
}

namespace {

// The pieces of one line's code, from the model's facts about it.
class LineCode {
 public:
  // Works for one writer. The methods below append tokens depth first: a template's number, then
  // its slots from left to right, with a phrase's own tokens in the place of its slot.
  LineCode(const TraceModel& model, const trace::TraceInput& input, Writer& writer)
      : model_(model), input_(input), w_(writer) {}

  // Writes exactly one whole sentence on each path, since Render refuses a code that ends early or
  // has tokens left over.
  void Write(LineNumber n) {
    const trace::TraceLine& line = input_.line(n);
    const trace::LineMeaning& meaning = model_.meaning(n);
    // The kinds tested here have a method that uses the object's index, so they must not be
    // reached without one. RowCount is let through because it has its own answer for that case;
    // driver lines are not in the test, as their methods look at the block instead.
    if (meaning.object == kNone && NamesAnObject(line.kind) && line.kind != LineKind::RowCount) {
      // A trace cut off before the line that would settle this one.
      if (line.kind == LineKind::GridCount) {
        w_.Use(TemplateName::GridCountUnsettled);
        w_.Number(line.value[0]);
      } else {
        w_.Use(TemplateName::Unsettled);
      }
      return;
    }
    switch (line.kind) {
      case LineKind::RowCount:
        RowCount(n, line, meaning);
        return;
      case LineKind::RowObject:
        RowObject(meaning);
        return;
      case LineKind::GridCount:
        GridCount(meaning.object);
        return;
      case LineKind::GridObject:
        GridObject(line, meaning.object);
        return;
      case LineKind::GridAccess:
        GridAccess(n, line, meaning);
        return;
      case LineKind::RowAccess:
        RowAccess(n, line, meaning);
        return;
      case LineKind::RowDestroyed:
        RowDestroyed(n, meaning);
        return;
      case LineKind::GridDestroyed:
        GridDestroyed(n, meaning);
        return;
      case LineKind::OutOfRange:
        Stop(n);
        return;
      case LineKind::DriverWrite:
        DriverWrite(n, line, meaning);
        return;
      case LineKind::DriverWritten:
        DriverWritten(n, meaning);
        return;
      case LineKind::DriverRead:
        DriverRead(n, line, meaning);
        return;
      case LineKind::DriverRule:
        w_.Use(TemplateName::Rule);
        return;
      case LineKind::DriverReadBreak:
        w_.Use(TemplateName::ReadBreak);
        return;
      case LineKind::Other:
        break;
    }
    // Both end as plain text, but the line the input marks as cut short gets its own sentence, as
    // it may be the start of a real trace line.
    w_.Use(n == input_.cutShort() ? TemplateName::CutShort : TemplateName::Other);
  }

 private:
  // The kinds of line whose meaning names an object (see LineMeaning).
  static bool NamesAnObject(LineKind kind) {
    switch (kind) {
      case LineKind::RowCount:
      case LineKind::RowObject:
      case LineKind::GridCount:
      case LineKind::GridObject:
      case LineKind::GridAccess:
      case LineKind::RowAccess:
      case LineKind::RowDestroyed:
      case LineKind::GridDestroyed:
        return true;
      default:
        return false;
    }
  }

  // These three do not test for kNone, so an index that may be missing has to be tested before it
  // is passed in.
  [[nodiscard]] const trace::Block& BlockOf(Index block) const { return model_.blocks()[block]; }
  [[nodiscard]] const trace::Row& RowOf(Index row) const { return model_.rows()[row]; }
  [[nodiscard]] const trace::Grid& GridOf(Index grid) const { return model_.grids()[grid]; }

  // Fills one phrase slot with a count in words: 0 gives "no elements", 1 gives "1 element", and 3
  // writes the tokens "6 3", which read "3 elements".
  void Elements(std::int64_t count) {
    if (count == 0) {
      w_.Use(TemplateName::NoElements);
    } else if (count == 1) {
      w_.Use(TemplateName::OneElement);
    } else {
      w_.Use(TemplateName::Elements);
      w_.Number(count);
    }
  }

  void Rows(std::int64_t count) {
    if (count == 0) {
      w_.Use(TemplateName::NoRows);
    } else if (count == 1) {
      w_.Use(TemplateName::OneRow);
    } else {
      w_.Use(TemplateName::Rows);
      w_.Number(count);
    }
  }

  // What was given back at an address before, by what and when.
  void EarlierObject(const Earlier& earlier) {
    switch (earlier.kind) {
      case ObjectKind::Block: {
        const trace::Block& block = BlockOf(earlier.index);
        w_.Use(TemplateName::EarlierBlock);
        w_.Object(block.row);
        // value_or here and below only avoids reading an empty optional: an object that something
        // else reuses has normally been given back, and then its own line is written.
        w_.Number(block.releasedAt.value_or(0));
        return;
      }
      case ObjectKind::Row:
        w_.Use(TemplateName::EarlierRow);
        w_.Object(earlier.index);
        w_.Number(RowOf(earlier.index).destroyedAt.value_or(0));
        return;
      case ObjectKind::Grid:
        w_.Use(TemplateName::EarlierGrid);
        w_.Object(earlier.index);
        w_.Number(GridOf(earlier.index).destroyedAt.value_or(0));
        return;
      case ObjectKind::RowArray:
        break;
    }
    // A row array has no index of its own: the index is that of its grid, and the time is when the
    // array was released, which is kept apart from the grid's own destruction.
    w_.Use(TemplateName::EarlierRowArray);
    w_.Object(earlier.index);
    w_.Number(GridOf(earlier.index).rowArrayReleasedAt.value_or(0));
  }

  // A phrase slot that holds up to two optional clauses: both, one of them, or nothing. Each is
  // written by its function when it applies.
  template <typename First, typename Second>
  void Clauses(bool hasFirst, First first, bool hasSecond, Second second) {
    // Both has to come first, as it is the template whose two slots the clauses then fill. Each
    // function must write exactly one phrase. When neither applies, Nothing is still written,
    // since a phrase slot cannot be left without a template.
    if (hasFirst && hasSecond) {
      w_.Use(TemplateName::Both);
    }
    if (hasFirst) {
      first();
    }
    if (hasSecond) {
      second();
    }
    if (!hasFirst && !hasSecond) {
      w_.Use(TemplateName::Nothing);
    }
  }

  // ---- rows made and re-sized

  void RowCount(LineNumber n, const trace::TraceLine& line, const trace::LineMeaning& meaning) {
    if (meaning.object == kNone) {
      w_.Use(TemplateName::RowCountUnsettled);
      w_.Number(line.value[0]);
      return;
    }
    const Index r = meaning.object;
    const trace::Row& row = RowOf(r);
    // The same kind of line is printed when a row is made and when it is re-sized; it is a
    // construction just when the row's life begins on this line.
    if (row.madeAt == n) {
      if (row.grid != kNone) {
        // The grid's address and its number of rows are shown only by its own lines, later.
        w_.Use(TemplateName::RowMadeInGrid);
        w_.Number(row.indexInGrid);
        w_.Object(r);
        Elements(line.value[0]);
        w_.Number(GridOf(row.grid).madeAt);
      } else {
        w_.Use(TemplateName::RowMadeAlone);
        w_.Object(r);
        Elements(line.value[0]);
      }
      // Both templates above end with the unshown X, so the new block is written once for the two.
      w_.Object(meaning.block);
      return;
    }
    // Array2D's constructor re-sizes each row once, right after making it: its second block.
    const bool byGrid =
        row.grid != kNone && row.blocks.size() > 1 && row.blocks[1] == meaning.block;
    const bool returned = !meaning.assumed && n > 1 &&
                          input_.line(n - 1).kind == LineKind::GridAccess &&
                          model_.meaning(n - 1).other == r;
    // ResizeAssumed has the slots "pRpppp", with the length before the row; the other forms start
    // with the row. That is why the two branches write the same facts in opposite order.
    if (meaning.assumed) {
      w_.Use(TemplateName::ResizeAssumed);
      Elements(line.value[0]);
      w_.Object(r);
    } else {
      // A re-size by the grid's constructor is tested first, so it wins should both conditions
      // hold.
      w_.Use(byGrid     ? TemplateName::ResizeByGrid
             : returned ? TemplateName::ResizeReturned
                        : TemplateName::Resize);
      w_.Object(r);
      Elements(line.value[0]);
    }
    const trace::Block& made = BlockOf(meaning.block);
    w_.Use(made.length > 0 ? TemplateName::FreshZeroed : TemplateName::FreshEmpty);
    // On a re-size the meaning holds two blocks: other is the old one, given back here, and block
    // is the new one.
    ItsBlock(meaning.other, n, meaning);
    // An old block without elements had no values to lose, so the phrase becomes empty instead of
    // claiming a loss.
    w_.Use(BlockOf(meaning.other).length > 0 ? TemplateName::OldValuesGone : TemplateName::Nothing);
    // There are three cases for the new block's address: known on this very line, shown on another
    // line, or not shown in the trace at all. The second gives that line's number, so the reader
    // can go there.
    if (made.address && made.addressShownAt == n) {
      w_.Use(TemplateName::NewRecordedHere);  // a recorded run knows it from the re-size on
      w_.Object(meaning.block);
    } else if (made.address) {
      w_.Use(TemplateName::NewShownAt);
      w_.Number(made.addressShownAt);
    } else {
      w_.Use(TemplateName::NewNeverShown);
    }
    // Fills the closing X of whichever phrase was chosen. For NewRecordedHere it is the same block
    // a second time, after the shown b.
    w_.Object(meaning.block);
  }

  void RowObject(const trace::LineMeaning& meaning) {
    const trace::Row& row = RowOf(meaning.object);
    const trace::Block& block = BlockOf(meaning.block);
    // In a grid the sentence starts with the row's index, which is one token more; from the row
    // on, the two templates take the same tokens.
    if (row.grid != kNone) {
      w_.Use(TemplateName::RowObject);
      w_.Number(row.indexInGrid);
    } else {
      w_.Use(TemplateName::RowObjectAlone);
    }
    w_.Object(meaning.object);
    // The address goes out as a plain word; the unshown Y just before it is what ties the sentence
    // to the row.
    w_.Hex(row.address);
    Elements(block.length);
    w_.Object(meaning.block);
    w_.Use(block.length > 0 ? TemplateName::StartsZeroed : TemplateName::Nothing);
    // The block's memory and the row's own place can each have been used before, independently of
    // one another, so there may be one clause, both or none.
    Clauses(
        block.reuses.has_value(),
        [&] {
          w_.Use(TemplateName::AllocatorAgain);
          EarlierObject(*block.reuses);
        },
        row.reuses.has_value(),
        [&] {
          w_.Use(TemplateName::MadeWhere);
          EarlierObject(*row.reuses);
        });
  }

  // ---- grids made

  void GridCount(Index g) {
    const trace::Grid& grid = GridOf(g);
    w_.Use(TemplateName::GridCount);
    w_.Object(g);
    Rows(grid.rowCount);
    Clauses(
        grid.rowCount > 0,
        [&] {
          // A grid's rows stand next to each other in the model's list: with the first at index 4
          // and 3 rows, the last is at 4 + 3 - 1 = 6. This is computed only when there is at least
          // one row, so the subtraction does not go below the first.
          const Index last = grid.firstRowIndex + static_cast<Index>(grid.rowCount) - 1;
          w_.Use(TemplateName::RowsMadeBefore);
          w_.Number(RowOf(grid.firstRowIndex).madeAt);
          w_.Number(RowOf(last).madeAt + 1);
        },
        grid.unfinished, [&] { w_.Use(TemplateName::Unfinished); });
  }

  void GridObject(const trace::TraceLine& line, Index g) {
    const trace::Grid& grid = GridOf(g);
    // The second address on the line is that of a row 1 only when the grid has two rows or more.
    // With one row or none it is a computed place, and the wording has to say so.
    w_.Use(grid.rowCount >= 2   ? TemplateName::GridObjectRows
           : grid.rowCount == 1 ? TemplateName::GridObjectOneRow
                                : TemplateName::GridObjectNoRows);
    w_.Object(g);
    w_.Hex(grid.address);
    // The same index again, now for the slot A, which looks up the row array's address instead of
    // the grid's name.
    w_.Object(g);
    w_.Hex(line.address[2]);
    // Only GridObjectRows has a slot for the row size; writing it for the other two would shift
    // the tokens after it.
    if (grid.rowCount >= 2) {
      w_.Number(static_cast<std::int64_t>(grid.rowSize));
    }
    Clauses(
        grid.reuses.has_value(),
        [&] {
          w_.Use(TemplateName::MadeWhere);
          EarlierObject(*grid.reuses);
        },
        grid.rowArrayReuses.has_value(),
        [&] {
          w_.Use(TemplateName::RowArrayAgain);
          EarlierObject(*grid.rowArrayReuses);
        });
  }

  // ---- accesses

  void StopClause(LineNumber n) {
    // The stop records both the line of the bad access and its own line; here the first is
    // compared, as this clause belongs to the access.
    if (model_.stop() && model_.stop()->line == n) {
      w_.Use(TemplateName::StopFollows);
      // The S slot has no words and its value is not used, but Fill still takes a token for it, so
      // a 0 is written.
      w_.Number(0);
    } else {
      w_.Use(TemplateName::NoStopFollows);
    }
  }

  void GridAccess(LineNumber n, const trace::TraceLine& line, const trace::LineMeaning& meaning) {
    const trace::Grid& grid = GridOf(meaning.object);
    const std::int32_t index = meaning.element;
    // Whether the access was good is read from the row the model found for it, not worked out
    // again from the index.
    if (meaning.other != kNone) {
      w_.Use(TemplateName::GridAccess);
      w_.Object(meaning.object);
      w_.Number(index);
      Rows(grid.rowCount);
      w_.Object(meaning.other);
      return;
    }
    w_.Use(TemplateName::GridAccessBad);
    w_.Object(meaning.object);
    w_.Number(index);
    if (grid.rowCount == 0) {
      w_.Use(TemplateName::HasNoRows);
    } else if (grid.rowCount == 1) {
      w_.Use(TemplateName::HasOneRow);
    } else if (grid.rowCount == 2) {
      w_.Use(TemplateName::HasTwoRows);
    } else {
      w_.Use(TemplateName::HasRows);
      w_.Number(grid.rowCount);
      // The last valid index: a grid of 5 rows gives "only indices 0 to 4 are valid". Counts of 0,
      // 1 and 2 were taken above, as this wording would read badly for them.
      w_.Number(grid.rowCount - 1);
    }
    w_.Hex(line.address[0]);
    // An index that is not negative is past the end here, since one within the array has already
    // returned.
    w_.Use(index < 0 ? TemplateName::BeforeRowArray : TemplateName::PastRowArray);
    StopClause(n);
  }

  void RowAccess(LineNumber n, const trace::TraceLine& line, const trace::LineMeaning& meaning) {
    const trace::Block& block = BlockOf(meaning.block);
    const std::int32_t index = meaning.element;
    // The length is the one the line itself printed, and both the range test and the words use it.
    const std::int32_t length = line.value[1];
    if (index >= 0 && index < length) {
      // An access is plain when the block's address was shown on another line and the row is not
      // assumed. In that case there is nothing to add, and the shorter template is used.
      const bool plain = block.addressShownAt != n && !meaning.assumed;
      w_.Use(plain ? TemplateName::RowAccessPlain : TemplateName::RowAccess);
      w_.Object(meaning.object);
      w_.Number(index);
      Elements(length);
      w_.Hex(line.address[0]);
      w_.Object(meaning.block);
      // RowAccessPlain has no phrase after its block, so a further token would be left over.
      if (plain) {
        return;
      }
      Clauses(
          block.addressShownAt == n,
          [&] {
            // FirstShown has a phrase slot of its own, which must be filled even when the block's
            // memory was not used before; hence the Nothing below.
            w_.Use(TemplateName::FirstShown);
            if (block.reuses) {
              w_.Use(TemplateName::ReusedBlock);
              EarlierObject(*block.reuses);
            } else {
              w_.Use(TemplateName::Nothing);
            }
          },
          meaning.assumed, [&] { w_.Use(TemplateName::AccessAssumed); });
      return;
    }
    w_.Use(TemplateName::RowAccessBad);
    w_.Object(meaning.object);
    w_.Number(index);
    if (length == 0) {
      w_.Use(TemplateName::HasNoElements);
    } else if (length == 1) {
      w_.Use(TemplateName::HasOneElement);
    } else if (length == 2) {
      w_.Use(TemplateName::HasTwoElements);
    } else {
      w_.Use(TemplateName::HasElements);
      w_.Number(length);
      // The last valid index: 4 elements give "only indices 0 to 3 are valid".
      w_.Number(length - 1);
    }
    w_.Hex(line.address[0]);
    w_.Use(index < 0 ? TemplateName::BeforeStart : TemplateName::PastEnd);
    w_.Object(meaning.block);
    // The first clause is always there: a bad access either leads to the stop or is said to have
    // none after it.
    Clauses(
        true, [&] { StopClause(n); }, meaning.assumed,
        [&] { w_.Use(TemplateName::AccessAssumed); });
  }

  // ---- destruction

  // A block a row gives back, marked as every view marks it where what it holds is assumed, unless
  // the sentence already says that the line itself is.
  void ItsBlock(Index block, LineNumber n, const trace::LineMeaning& meaning) {
    const trace::Block& given = BlockOf(block);
    // When the line's own object is assumed, its sentence says so already, and the empty set here
    // keeps the doubt from being told twice. Otherwise what is in doubt about the block by line n
    // counts.
    const trace::Assumptions assumed =
        meaning.assumed ? trace::Assumptions{} : model_.BlockAssumptions(block).By(n);
    // Asks whether the address was shown by line n, not whether it is known in the end, so a
    // sentence does not give an address that the trace shows only later.
    const bool shown = model_.AddressShown(block, n);
    if (assumed.empty()) {
      w_.Use(shown ? TemplateName::ItsBlockAt : TemplateName::ItsBlockUnseen);
    } else {
      w_.Use(shown ? TemplateName::ItsBlockAtAssumed : TemplateName::ItsBlockUnseenAssumed);
    }
    Elements(given.length);
    w_.Object(block);
    if (!assumed.empty()) {
      // The assumed templates have one slot more, for the line the doubt comes from; of several
      // assumptions the first is named.
      w_.Number(assumed.begin()->from);
    }
  }

  [[nodiscard]] bool AfterStop(LineNumber n) const {
    // Later than the stop line itself, which is not a destructor line. It gives false when the
    // trace has no stop.
    return model_.stop() && model_.stop()->stopLine < n;
  }

  void RowDestroyed(LineNumber n, const trace::LineMeaning& meaning) {
    const Index r = meaning.object;
    const trace::Row& row = RowOf(r);
    if (row.grid != kNone) {
      const trace::Grid& grid = GridOf(row.grid);
      // An unfinished grid prints no destructor line of its own. The model sets its end at the
      // line of the first of its rows to go, so that row's line also has to tell that the
      // constructor failed.
      const bool givesUp = grid.unfinished && grid.destroyedAt == n;
      if (givesUp) {
        w_.Use(TemplateName::UnfinishedGridGivesUp);
        w_.Object(row.grid);
        // The row twice: once for its name and once for the slot h, which looks up its address.
        w_.Object(r);
        w_.Object(r);
      } else {
        w_.Use(TemplateName::RowDestroyedInGrid);
        w_.Object(r);
        w_.Object(r);
      }
      ItsBlock(meaning.block, n, meaning);
      // other is set when this row is the last one to go, and it holds the grid whose row array is
      // then released. The clause about an assumed grid is left out when the grid gives up, since
      // it speaks of a grid's destructor line and such a grid has none.
      Clauses(
          meaning.other != kNone,
          [&] {
            w_.Use(TemplateName::ArrayGoesWithIt);
            w_.Object(meaning.other);
          },
          meaning.assumed && !givesUp, [&] { w_.Use(TemplateName::RowsOfAssumedGrid); });
      return;
    }
    // A row on its own is destroyed by itself, so the sentence speaks of no order or row array;
    // being assumed and being static are separate facts and can both be added.
    w_.Use(TemplateName::RowDestroyedAlone);
    w_.Object(r);
    ItsBlock(meaning.block, n, meaning);
    Clauses(
        meaning.assumed, [&] { w_.Use(TemplateName::RowDestroyedAssumed); }, AfterStop(n),
        [&] { w_.Use(TemplateName::StaticRow); });
  }

  void GridDestroyed(LineNumber n, const trace::LineMeaning& meaning) {
    const Index g = meaning.object;
    const trace::Grid& grid = GridOf(g);
    // The three forms below end with the same phrase slot. Each path has to call this last and
    // once.
    const auto extras = [&] {
      Clauses(
          meaning.assumed, [&] { w_.Use(TemplateName::GridDestroyedAssumed); }, AfterStop(n),
          [&] { w_.Use(TemplateName::StaticGrid); });
    };
    // Taken first because a grid without rows has no first row to look up: firstRowIndex must not
    // be used before this return.
    if (grid.rowCount == 0) {
      w_.Use(TemplateName::GridDestroyedEmpty);
      w_.Object(g);
      w_.Object(g);
      extras();
      return;
    }
    const trace::Row& only = RowOf(grid.firstRowIndex);
    if (grid.rowCount == 1) {
      w_.Use(TemplateName::GridDestroyedOneRow);
      w_.Object(g);
      if (only.destroyedAt) {
        w_.Use(TemplateName::OnLine);
        w_.Number(*only.destroyedAt);
      } else {
        w_.Use(TemplateName::TraceEndsBeforeIt);
      }
      extras();
      return;
    }
    w_.Use(TemplateName::GridDestroyed);
    w_.Object(g);
    Rows(grid.rowCount);
    const trace::Row& first = RowOf(grid.firstRowIndex);
    const trace::Row& last = RowOf(grid.firstRowIndex + static_cast<Index>(grid.rowCount) - 1);
    // Rows go from the last to the first, so a trace that ends part-way has the last row's line
    // but not the first's. Either one missing means the range cannot be given.
    if (!first.destroyedAt || !last.destroyedAt) {
      w_.Use(TemplateName::TraceEndsAmongThem);
    } else {
      w_.Use(TemplateName::OnLines);
      w_.Number(*last.destroyedAt);
      w_.Number(*first.destroyedAt);
    }
    extras();
  }

  // ---- the stop

  // One item of the list of objects never destroyed.
  struct Item {
    // Tells which of the model's lists index refers to: the grids when true, the rows when false.
    bool grid = false;
    Index index = kNone;
  };

  // Writes the items from `from` on as nested pairs, each holding one item and the rest of the
  // list. Three items and 2 more read "A, B, C and 2 more": four parts are left at first, then
  // three, joined by commas, and the last two by "and". The list must have at least one item.
  void List(const std::vector<Item>& items, std::size_t from, std::size_t more) {
    const std::size_t left = items.size() - from + (more > 0 ? 1 : 0);
    if (left >= 2) {
      w_.Use(left == 2 ? TemplateName::ListAnd : TemplateName::ListComma);
    }
    // Past the last kept item only the count of the others remains. The recursion gets here just
    // when `more` is above 0, as otherwise it ends at the last item.
    if (from == items.size()) {
      w_.Use(TemplateName::ItemMore);
      w_.Number(static_cast<std::int64_t>(more));
      return;
    }
    const Item& item = items[from];
    // An empty grid is named alone, since "with its no rows" would not read as English.
    if (item.grid && GridOf(item.index).rowCount == 0) {
      w_.Use(TemplateName::ItemGridEmpty);
      w_.Object(item.index);
    } else if (item.grid) {
      w_.Use(TemplateName::ItemGrid);
      w_.Object(item.index);
      Rows(GridOf(item.index).rowCount);
    } else {
      w_.Use(TemplateName::ItemRow);
      w_.Object(item.index);
    }
    if (left >= 2) {
      List(items, from + 1, more);
    }
  }

  // The objects alive at the stop, as far as the list names them, and how many there are.
  // std::exit destroys the static objects among them, so the destructor lines after the stop are
  // theirs; the rest (automatic objects, and objects made with new and not deleted) are never
  // destroyed.
  struct AliveAtStop {
    // Both lists stop growing at kMostListed, while the counts beside them go on; the difference
    // is the number of objects the sentence calls "more".
    std::vector<Item> alive;
    std::vector<Item> never;  // the ones never destroyed
    std::size_t aliveCount = 0;
    std::size_t neverCount = 0;
    bool staticsFollow = false;
    // Which objects those lines destroy the model only took to be so.
    bool staticsUnsettled = false;

    void Take(const Item& item, const std::optional<LineNumber>& destroyedAt, bool assumed,
              LineNumber stopLine) {
      // An object destroyed before the stop plays no part in it. One with a later destruction line
      // was still alive, and that line is what shows it to be static.
      if (destroyedAt && *destroyedAt < stopLine) {
        return;  // gone before the stop
      }
      Keep(alive, aliveCount, item);
      if (destroyedAt) {
        staticsFollow = true;
        // Once one such destruction is assumed, the flag stays set: a single doubt is enough to
        // make the split into static and other objects uncertain.
        staticsUnsettled = staticsUnsettled || assumed;
      } else {
        Keep(never, neverCount, item);
      }
    }

    // Counts `item` and keeps it when there is room in the list for it.
    static void Keep(std::vector<Item>& items, std::size_t& count, const Item& item) {
      if (items.size() < kMostListed) {
        items.push_back(item);
      }
      ++count;
    }
  };

  // Walks the grids and then the rows on their own that were made by line n. Rows inside a grid
  // are not listed separately, as the grid's item already counts them.
  [[nodiscard]] AliveAtStop Alive(LineNumber n) const {
    AliveAtStop found;
    for (Index g = 0; g < model_.GridsMadeBy(n); ++g) {
      const trace::Grid& grid = GridOf(g);
      found.Take({true, g}, grid.destroyedAt, grid.destructionAssumed, n);
    }
    const std::vector<Index>& own = model_.rowsOnTheirOwn();
    for (std::size_t i = 0; i < model_.RowsOnTheirOwnMadeBy(n); ++i) {
      const trace::Row& row = RowOf(own[i]);
      found.Take({false, own[i]}, row.destroyedAt, row.destructionAssumed, n);
    }
    return found;
  }

  void Stop(LineNumber n) {
    const std::optional<trace::BadAccess>& stop = model_.stop();
    // A line that says an index is out of range, but is not the stop the model settled on, is
    // explained as the program's own output.
    if (!stop || stop->stopLine != n) {
      w_.Use(TemplateName::Other);
      return;
    }
    w_.Use(TemplateName::Stop);
    w_.Use(stop->inGrid ? TemplateName::StopInGrid : TemplateName::StopInRow);
    w_.Number(stop->index);
    // The object is a grid or a row according to inGrid; the two templates have the slot g or r in
    // this place, so the same token serves both.
    w_.Object(stop->object);
    w_.Number(stop->line);
    const AliveAtStop found = Alive(n);
    if (found.staticsUnsettled) {
      // The sentence names them all and does not say which are static.
      w_.Use(TemplateName::StaticsAmongThem);
      // With 5 objects alive, 3 are kept and named, and 5 - 3 = 2 is passed on as the number of
      // others.
      List(found.alive, 0, found.aliveCount - found.alive.size());
    } else {
      // At least one clause applies here. When only static objects are left, the first is dropped,
      // because saying that nothing is left alive would contradict the second.
      Clauses(
          found.neverCount > 0 || !found.staticsFollow,
          [&] {
            if (found.neverCount == 0) {
              w_.Use(TemplateName::NothingLeft);
              return;
            }
            w_.Use(found.neverCount == 1 ? TemplateName::NeverDestroyedOne
                                         : TemplateName::NeverDestroyedMany);
            List(found.never, 0, found.neverCount - found.never.size());
          },
          found.staticsFollow, [&] { w_.Use(TemplateName::StaticsFollow); });
    }
    // Closes the S slot of Stop, which comes after the phrase in both branches above.
    w_.Number(0);  // the stop
  }

  // ---- the driver's lines

  // The value the trace shows at line `n` in `block`, if any: its place in block.values.
  [[nodiscard]] static std::optional<std::size_t> SeenAt(const trace::Block& block, LineNumber n) {
    // The binary search needs the block's values in the order of their lines. It finds the first
    // one at line n or later, and the test after it tells whether that one is at n itself.
    const auto* const found = std::lower_bound(
        block.values.begin(), block.values.end(), n,
        [](const trace::ValueSeen& seen, LineNumber at) { return seen.line < at; });
    if (found == block.values.end() || found->line != n) {
      return std::nullopt;
    }
    return static_cast<std::size_t>(found - block.values.begin());
  }

  void DriverWrite(LineNumber n, const trace::TraceLine& line, const trace::LineMeaning& meaning) {
    if (meaning.block == kNone) {
      // No block means that no store followed. A stop after this line explains why; without one,
      // the trace does not show what happened.
      const bool stops = model_.stop() && model_.stop()->stopLine > n;
      w_.Use(stops ? TemplateName::DriverWriteStopped : TemplateName::DriverWriteUnfinished);
      // The driver's line holds k, p and the value in that order, while the sentence names the
      // value first, hence 2, 0, 1.
      w_.Number(line.value[2]);
      w_.Number(line.value[0]);
      w_.Number(line.value[1]);
      return;
    }
    const trace::Block& block = BlockOf(meaning.block);
    // The first value recorded in this block after line n is the announced store, and its line is
    // the one the sentence points forward to.
    const auto* const done = std::upper_bound(
        block.values.begin(), block.values.end(), n,
        [](LineNumber at, const trace::ValueSeen& seen) { return at < seen.line; });
    // Before the block's address has been shown the sentence must not give it. The two templates
    // differ only in B and X at that place, so the tokens after the choice are the same.
    w_.Use(model_.AddressShown(meaning.block, n) ? TemplateName::DriverWrite
                                                 : TemplateName::DriverWriteUnseen);
    w_.Number(line.value[2]);
    w_.Number(line.value[0]);
    w_.Number(line.value[1]);
    w_.Number(meaning.element);
    w_.Object(block.row);
    w_.Object(meaning.block);
    w_.Number(done != block.values.end() ? done->line : 0);
    Unsettled(meaning);
  }

  // The clause that says a driver's line reached a block the trace leaves open, or nothing.
  void Unsettled(const trace::LineMeaning& meaning) {
    w_.Use(meaning.assumed ? TemplateName::DriverBlockAssumed : TemplateName::Nothing);
  }

  void DriverWritten(LineNumber n, const trace::LineMeaning& meaning) {
    if (meaning.block == kNone) {
      w_.Use(TemplateName::DriverWrittenNowhere);
      return;
    }
    const trace::Block& block = BlockOf(meaning.block);
    // The value is looked up in the block's history at this line, as the meaning itself gives only
    // the block and the element.
    const std::optional<std::size_t> seen = SeenAt(block, n);
    w_.Use(TemplateName::DriverWritten);
    w_.Number(meaning.element);
    w_.Object(block.row);
    w_.Object(meaning.block);
    w_.Number(seen ? block.values[*seen].value : 0);
    Unsettled(meaning);
  }

  void DriverRead(LineNumber n, const trace::TraceLine& line, const trace::LineMeaning& meaning) {
    // The driver prints a value in two ways, and the start of the text tells them apart. A line
    // shorter than six characters just compares unequal.
    const std::string_view how = input_.text(n).substr(0, 6) == "printf" ? "printf" : "std::cout";
    const std::int32_t value = line.value[2];
    if (meaning.block == kNone) {
      w_.Use(TemplateName::DriverReadNowhere);
      w_.Word(how);
      w_.Number(value);
      return;
    }
    const trace::Block& block = BlockOf(meaning.block);
    w_.Use(TemplateName::DriverRead);
    w_.Word(how);
    w_.Number(value);
    w_.Number(meaning.element);
    w_.Object(block.row);
    w_.Object(meaning.block);
    // Fills the first of the sentence's two closing phrases, where the value came from; the switch
    // after it fills the second, how sure the element is.
    History(n, meaning, value);
    // A read right after its access ends with the short doubt clause or nothing and returns. The
    // other two templates both quote the label, so its two indices are written once after the
    // switch.
    switch (meaning.read) {
      case trace::ReadFrom::AccessBefore:
        Unsettled(meaning);
        return;
      case trace::ReadFrom::KeptByLabel:
        w_.Use(TemplateName::DriverReadKept);
        break;
      case trace::ReadFrom::AccessAgainstLabel:
        w_.Use(TemplateName::DriverReadAgainstLabel);
        break;
    }
    w_.Number(line.value[0]);
    w_.Number(line.value[1]);
  }

  // What the trace showed of the element read at line `n` before: the value last stored or read
  // there, or, when there is none, where the block's elements got the value they start with. A
  // value the driver kept from an earlier access, and that the model did not take as the
  // element's because the trace has shown the element since, is said to be older than that.
  void History(LineNumber n, const trace::LineMeaning& meaning, std::int32_t value) {
    const trace::Block& block = BlockOf(meaning.block);
    const Earlier earlier = LastSeenBefore(block, meaning.element, n);
    // Giving up is not the same as finding nothing: to call this the first value shown could be
    // false, so the clause is left empty.
    if (earlier.tooFar) {
      w_.Use(TemplateName::Nothing);  // too far back to look for every read: say nothing of it
      return;
    }
    const trace::ValueSeen* before = earlier.seen;
    if (before != nullptr) {
      // True when the value was not printed right after the access that read it, so it may be
      // older than what the element holds now.
      const bool later = meaning.read != trace::ReadFrom::AccessBefore;
      // The model left this value out of the block's history, which means it did not count it as
      // the element's at this line. This is tested before the values are compared, as comparing
      // would say little then.
      if (later && !TakenAt(block, meaning.element, n)) {
        w_.Use(TemplateName::KeptOlder);
      } else if (before->value != value) {
        w_.Use(later ? TemplateName::ChangedOrOther : TemplateName::ChangedUnseen);
      } else {
        // The value agrees with the last one shown, so only that line is given; the return skips
        // the old value, for which these templates have no slot.
        w_.Use(before->written ? TemplateName::AsStored : TemplateName::AsReadBefore);
        w_.Number(before->line);
        return;
      }
      w_.Number(before->value);
      w_.Number(before->line);
      // Only ChangedUnseen ends with a phrase that says how a store can go unseen; KeptOlder and
      // ChangedOrOther have just the value and the line.
      if (!later) {
        w_.Use(TemplateName::StoreUnseen);
      }
      return;
    }
    // Nothing was shown at this element before. A 0 is what fresh storage holds, so it needs no
    // further cause; any other value must have been stored without a line, and the closing phrase
    // at the end explains that.
    w_.Use(value == 0 ? TemplateName::FirstShownZero : TemplateName::FirstShownNonZero);
    const trace::Row& row = RowOf(block.row);
    // A row's first block comes from its constructor and the later ones from re-sizes, which
    // decides what is credited with the zeroes and on which line.
    if (row.blocks.front() == meaning.block) {
      w_.Use(TemplateName::ByConstructor);
      w_.Number(row.madeAt);
    } else {
      w_.Use(TemplateName::ByResize);
      w_.Number(block.madeAt);
    }
    if (value != 0) {
      w_.Use(TemplateName::StoreUnseen);
    }
  }

  // The value the trace last showed at `element` of `block` before line `n`, if any; looking
  // back through at most kMostValuesBack values of the block.
  struct Earlier {
    const trace::ValueSeen* seen = nullptr;
    bool tooFar = false;
  };
  [[nodiscard]] static Earlier LastSeenBefore(const trace::Block& block, std::int32_t element,
                                              LineNumber n) {
    // The first value at line n or later; the search goes backwards from just before it, so the
    // value of line n itself is not taken for an earlier one.
    const auto* const at = std::lower_bound(
        block.values.begin(), block.values.end(), n,
        [](const trace::ValueSeen& seen, LineNumber line) { return seen.line < line; });
    // The index is lowered in the test, so the body sees the place before `at` first and place 0
    // last, and a block without earlier values skips the loop.
    for (std::size_t i = static_cast<std::size_t>(at - block.values.begin()), looked = 0; i-- > 0;
         ++looked) {
      // Reached after 4096 values of other elements while more are left. The flag tells the caller
      // that the search was given up, not that there is no earlier value.
      if (looked == kMostValuesBack) {
        return {nullptr, true};
      }
      if (block.values[i].element == element) {
        return {&block.values[i], false};
      }
    }
    return {};
  }

  // Whether the model took a value of `element` of `block` at line `n`.
  [[nodiscard]] static bool TakenAt(const trace::Block& block, std::int32_t element, LineNumber n) {
    // More than one value can be recorded for a line, so the loop goes through those of line n
    // until it finds the element.
    const auto* at = std::lower_bound(
        block.values.begin(), block.values.end(), n,
        [](const trace::ValueSeen& seen, LineNumber line) { return seen.line < line; });
    for (; at != block.values.end() && at->line == n; ++at) {
      if (at->element == element) {
        return true;
      }
    }
    return false;
  }

  const TraceModel& model_;
  const trace::TraceInput& input_;
  Writer& w_;
};

// `code` split at its spaces.
void Split(std::string_view code, std::vector<std::string_view>& tokens) {
  // Clearing keeps the vector's storage for the next code. The tokens are views into `code`, which
  // must live as long as they are used.
  tokens.clear();
  std::size_t start = 0;
  // The bound includes the size, so an empty code gives one empty token, and a trailing space
  // gives one at the end. NumberToken refuses an empty token where a number is due.
  while (start <= code.size()) {
    const std::size_t end = std::min(code.find(' ', start), code.size());
    tokens.push_back(code.substr(start, end - start));
    start = end + 1;
  }
}

// It does not return, so its callers can go on after a failed test as if the token were good.
[[noreturn]] void BadCode(std::string_view why) {
  throw std::invalid_argument("a sentence code that fits no template: " + std::string(why));
}

std::int64_t NumberToken(std::string_view token) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  // The whole token has to be used up: "12x" parses as 12 but stops early and is refused.
  if (error != std::errc() || end != token.data() + token.size()) {
    BadCode("'" + std::string(token) + "' is not a number");
  }
  return value;
}

// The index comes from the code's text, so it is checked against the table, on both sides, before
// it is used.
std::string_view Named(const NameTable& names, std::string_view token) {
  const std::int64_t index = NumberToken(token);
  if (index < 0 || static_cast<std::size_t>(index) >= names.size()) {
    BadCode("no object " + std::string(token));
  }
  return names[static_cast<std::size_t>(index)];
}

}  // namespace

// Appends without clearing; the caller empties `code` first when it wants this line's code alone.
void Explainer::Code(LineNumber n, std::string& code) const {
  Writer writer(code);
  LineCode(model_, input_, writer).Write(n);
}

// Reads one template starting at token `at`, appends its words, and returns the place of the first
// token it did not use, which is how a phrase tells its parent where to go on. A null `references`
// gives the words alone.
std::size_t Explainer::Fill(const std::vector<std::string_view>& tokens, std::size_t at,
                            std::string& sentence, std::vector<Reference>* references,
                            Index& lastBlock, int depth) const {
  if (depth > kMostDepth || at >= tokens.size()) {
    BadCode("it ends too soon");
  }
  const std::int64_t id = NumberToken(tokens[at++]);
  if (id < 0 || id >= static_cast<std::int64_t>(Table().size())) {
    BadCode("no template " + std::to_string(id));
  }
  const Template& wording = Table()[static_cast<std::size_t>(id)];
  const std::vector<std::string_view>& pieces = Pieces()[static_cast<std::size_t>(id)];
  std::size_t piece = 0;
  // References from before this template may already be in the vector, from the phrases around it;
  // the mark keeps the loop at the end from changing them.
  const std::size_t firstReference = references != nullptr ? references->size() : 0;
  // The first block in this template's own slots. lastBlock, by contrast, is shared by the whole
  // recursion and follows the latest block seen in any phrase.
  Index templateBlock = kNone;
  for (const char slot : wording.slots) {
    if (Shown(slot)) {
      // The words before a slot are written just before it, so an unshown slot must not move on to
      // the next piece.
      sentence += pieces[piece++];  // the table is checked: there is a piece before each slot
    }
    // A phrase has no token of its own: the next token is already the number of its template, so
    // the call starts at the same place.
    if (slot == 'p') {
      at = Fill(tokens, at, sentence, references, lastBlock, depth + 1);
      continue;
    }
    if (at >= tokens.size()) {
      BadCode("it ends too soon");
    }
    const std::string_view token = tokens[at++];
    Reference reference;
    reference.slot = slot;
    switch (slot) {
      case 'g':
      case 'G':
      case 'Z':
        // Y, Z and X are left out of the sentence but keep their index, so the reference still
        // leads to the object.
        if (slot != 'Z') {
          sentence += Named(gridNames_, token);
        }
        reference.index = static_cast<Index>(NumberToken(token));
        break;
      case 'a':
      case 'A':
        sentence += Named(rowArrays_, token);
        reference.index = static_cast<Index>(NumberToken(token));
        break;
      case 'r':
      case 'R':
      case 'Y':
        if (slot != 'Y') {
          sentence += Named(rowNames_, token);
        }
        reference.index = static_cast<Index>(NumberToken(token));
        break;
      case 'h':
      case 'H':
        sentence += Named(rowAddresses_, token);
        reference.index = static_cast<Index>(NumberToken(token));
        break;
      case 'b':
      case 'B':
      case 'X':
        if (slot != 'X') {
          sentence += Named(blocks_, token);
        }
        reference.index = static_cast<Index>(NumberToken(token));
        // Keeps the first block when a template names two, so its elements are tied to that one.
        if (templateBlock == kNone) {
          templateBlock = reference.index;
        }
        lastBlock = reference.index;
        break;
      case 'e':
      case 'E':
      case 'W':
      case 'V':
        // The words take the token as it stands, but it is also parsed, so a token that is not a
        // number is refused even when no references are asked for.
        sentence += token;
        reference.element = static_cast<std::int32_t>(NumberToken(token));
        break;
      // The token is only a placeholder: the letter alone makes the reference, and its index stays
      // as it was created.
      case 'S':
        break;
      default:  // 'w'
        sentence += token;
        break;
    }
    // Plain words refer to nothing, so the other slots alone are recorded, in the order of the
    // sentence.
    if (references != nullptr && slot != 'w') {
      references->push_back(reference);
    }
  }
  sentence += pieces[piece];
  if (references != nullptr) {
    // An element belongs to its template's block (the one before it in the words, or after).
    for (std::size_t i = firstReference; i < references->size(); ++i) {
      // This waits until the slots are read because the element can come before its block:
      // RowAccess has the slots "rEpwBp", with E second and B fifth. lastBlock serves a template
      // that names no block itself.
      Reference& reference = (*references)[i];
      if (IsElementSlot(reference.slot)) {
        reference.block = templateBlock != kNone ? templateBlock : lastBlock;
      }
    }
  }
  return at;
}

void Explainer::Render(std::string_view code, std::string& sentence,
                       std::vector<Reference>* references) const {
  // The vector is a member, so its storage is reused from call to call. It holds views into `code`
  // and means nothing once the call is over.
  std::vector<std::string_view>& tokens = tokens_;
  Split(code, tokens);
  const std::size_t start = sentence.size();
  Index lastBlock = kNone;
  // A code that fits uses up its tokens exactly; any left over mean that writer and table disagree
  // about a template's slots.
  if (Fill(tokens, 0, sentence, references, lastBlock, 0) != tokens.size()) {
    BadCode("tokens are left over");
  }
  // A sentence starts with a capital, whatever its first slot holds.
  if (sentence.size() > start && sentence[start] >= 'a' && sentence[start] <= 'z') {
    sentence[start] = static_cast<char>(sentence[start] - 'a' + 'A');
  }
}

std::string Explainer::Sentence(LineNumber n, std::vector<Reference>* references) const {
  std::string code;
  Code(n, code);
  std::string sentence;
  Render(code, sentence, references);
  return sentence;
}

namespace {

// A byte that a terminal acts on instead of showing: C0 (ESC, BEL, CR, ...) and DEL.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Whether UTF-8 `text` has a C1 control (U+0080 to U+009F, which some terminals act on as well)
// at `at`: the lead byte C2 and a second byte below A0.
bool IsC1At(std::string_view text, std::size_t at) {
  // In valid UTF-8 the byte after C2 is 80 or more, so testing that it is below A0 is enough. The
  // length test keeps a lone C2 at the end from reading past the text.
  return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
         static_cast<unsigned char>(text[at + 1]) < 0xA0;
}

// Appends `text`, valid UTF-8, with every control written as an escape that shows what it was:
// a C0 byte or DEL as \xNN, a C1 control as \u00NN.
void AppendEscapingControls(std::string& into, std::string_view text) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  // The start of the plain text not yet copied. Stretches between controls are appended whole
  // instead of byte by byte.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool c1 = IsC1At(text, i);
    if (!c1 && !IsControl(static_cast<unsigned char>(text[i]))) {
      continue;
    }
    into.append(text, run, i - run);
    into += c1 ? "\\u00" : "\\x";
    if (c1) {
      ++i;
    }
    const auto code = static_cast<unsigned char>(text[i]);
    into += kDigits[code >> 4U];
    into += kDigits[code & 0xFU];
    // The next plain stretch begins after the control, and after both of its bytes when it had
    // two.
    run = i + 1;
  }
  into.append(text, run);
}

// The whitespace around a source line's text.
constexpr std::string_view kBlank = " \t\r\v\f";

}  // namespace

void AppendShown(std::string& shown, std::string_view text) {
  // A byte of 0x80 or more sends the text the longer way, through ForDisplay, since escaping works
  // on valid UTF-8. A tab counts as a control too, so a tab inside the text is shown as \x09.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && !IsControl(byte);
  });
  if (plain) {
    shown += text;  // the common case, and the text as it is
  } else {
    AppendEscapingControls(shown, trace::ForDisplay(text));
  }
}

// Finds where the lines of each recorded file start, once, so that Append can cut a line out
// without searching the file again. A null recording is allowed and leaves the lists empty.
SourceText::SourceText(const trace::Recording* recording) : recording_(recording) {
  if (recording == nullptr) {
    return;
  }
  for (const trace::SourceFile& file : recording->files) {
    // The first line starts at 0 and each line end adds the place after it: "a\nb" gives 0 and 2.
    // One list is added per file, in the order of the files, so a file's number serves for both.
    std::vector<std::size_t>& starts = lineStarts_.emplace_back(1, 0);
    for (std::size_t at = file.text.find('\n'); at != std::string::npos;
         at = file.text.find('\n', at + 1)) {
      starts.push_back(at + 1);
    }
  }
}

// Appends something like "main.cpp:12 `g[1][2] = 3;`: " in front of a sentence, or nothing when
// the line has no recorded source or names a file that the recording does not hold.
void SourceText::Append(std::string& into, LineNumber n) const {
  const trace::RecordedLine* recorded = recording_ != nullptr ? recording_->At(n) : nullptr;
  if (recorded == nullptr || !recorded->source) {
    return;
  }
  const trace::SourceLine& where = recorded->source->driver;
  if (where.file >= recording_->files.size()) {
    return;
  }
  const trace::SourceFile& file = recording_->files[where.file];
  AppendShown(into, file.path);
  into += ':';
  into += std::to_string(where.line);
  const std::vector<std::size_t>& starts = lineStarts_[where.file];
  std::string_view text;
  // Lines count from 1 and the list from 0. For a line number outside the file the text stays
  // empty, but the path and the number are still written.
  if (where.line >= 1 && where.line <= starts.size()) {
    text = std::string_view(file.text).substr(starts[where.line - 1]);
    // For a last line without a line end, find gives npos, and substr then takes the rest.
    text = text.substr(0, text.find('\n'));
    // A line of blanks alone has no first character to keep; it has to be caught before the length
    // is computed from npos.
    const std::size_t first = text.find_first_not_of(kBlank);
    text = first == std::string_view::npos
               ? std::string_view()
               : text.substr(first, text.find_last_not_of(kBlank) - first + 1);
  }
  if (!text.empty()) {
    into += " `";
    AppendShown(into, text);
    into += '`';
  }
  into += ": ";
}

// Writes each line as its number and its text, then the sentence indented on the next line. The
// names are worked out once, before the loop, by the Explainer that serves the whole trace.
void WriteExplanation(const TraceModel& model, const trace::TraceInput& input, const Sink& sink) {
  const Explainer explainer(model, input);
  const SourceText source(model.recording());
  Buffered out(sink);
  std::string code;
  std::array<char, 24> digits{};
  // Lines of a trace are numbered from 1, and the loop ends with the last one the model has read.
  for (LineNumber n = 1; n <= model.lines(); ++n) {
    std::string& text = out.text();
    auto* const end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
    text.append(digits.data(), end);
    text += "  ";
    AppendShown(text, input.text(n));
    text += "\n    ";
    source.Append(text, n);
    // The same string is used for each line. Without clearing it, the next line's tokens would be
    // added to the old ones, and Render would find tokens left over.
    code.clear();
    explainer.Code(n, code);
    explainer.Render(code, text);
    text += '\n';
    out.Spill();
  }
  out.Flush();
}

}  // namespace explain
