/*
 * Turns the lines of an OBJ text into the triangles of a TOBJState. LoadObjFile reads the file and
 * hands its lines to LoadObjLines, where TObjParser collects the records and resolves each face
 * corner at once against those read so far. The finished faces are then fitted to the model range
 * and given normals. An error on the way replaces the model with the default sphere, except for
 * EBusyError, which goes on to the caller. Numbers are read with a shared format that
 * InitSculptUnit has to make first.
 */
#include "app/obj_reader.h"

#include <algorithm>
#include <cmath>

#include "app/progress_pump.h"
#include "app/sculpt_reader.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/sysutils.h"
#include "toolkit/module_use_count.h"

namespace app {

namespace {

// Also decides which bad indices are forgiven: those inside the current length read as zero, those
// beyond it raise.
constexpr size_t GrowStep = 20000;

// A type of its own lets Parse add the line number to format errors alone, and lets LoadObjLines
// pick out the messages worded for the user.
class EObjFormat : public platform::Exception {
public:
  using Exception::Exception;
  const char* ClassName() const override { return "EObjFormat"; }
};

// Records read so far in an array that is zero-filled up to a length grown in steps; an
// index may reach into the spare elements, which read as zero. Only the records are kept
// in memory.
template <class T>
struct TRecordArray {
  std::vector<T> Items;
  size_t Length = GrowStep;

  void Add(const T& V) {
    Items.push_back(V);
    // Growing as soon as the length is reached keeps at least one spare element. With 3 records
    // the length is 20000, so index 20000 reads as zero and 20001 raises.
    if (Items.size() == Length) Length += GrowStep;
  }
  // 1-based from the start, or counted back from the records read so far for n <= 0.
  int64_t IndexOf(int64_t n) const { return n > 0 ? n - 1 : static_cast<int64_t>(Items.size()) + n; }
  // With 10 records, -1 gives the last one, 0 gives the first spare element and so zero, and -11
  // falls before the start and raises.
  T At(int64_t n) const {
    const int64_t i = IndexOf(n);
    if (i < 0 || i >= static_cast<int64_t>(Length))
      throw EObjFormat("a face refers to a vertex or texture coordinate the file does not have");
    return i < static_cast<int64_t>(Items.size()) ? Items[static_cast<size_t>(i)] : T{};
  }
  // True when n names a record of the file rather than a spare element.
  bool IsRecord(int64_t n) const {
    const int64_t i = IndexOf(n);
    return i >= 0 && i < static_cast<int64_t>(Items.size());
  }
};

// A run of spaces counts as one separator, so no token is empty and the first is the line's
// keyword. Tabs must already have been turned into spaces.
std::vector<std::string> SplitAtSpaces(const std::string& S) {
  std::vector<std::string> Out;
  size_t i = 0;
  while (i < S.size()) {
    while (i < S.size() && S[i] == ' ') ++i;
    if (i >= S.size()) break;
    const size_t Start = i;
    while (i < S.size() && S[i] != ' ') ++i;
    Out.push_back(S.substr(Start, i - Start));
  }
  return Out;
}

// Unlike the split at spaces, this keeps empty fields: "3//7" gives "3", "" and "7". There is at
// least one field even for an empty text, so SetCorner can take the first without a check.
std::vector<std::string> SplitAtSlashes(const std::string& S) {
  std::vector<std::string> Out;
  size_t Start = 0;
  for (;;) {
    const size_t p = S.find('/', Start);
    Out.push_back(S.substr(Start, p == std::string::npos ? std::string::npos : p - Start));
    if (p == std::string::npos) break;
    Start = p + 1;
  }
  return Out;
}

// Blanks and control characters at both ends go, as the runtime's Trim does.
std::string TrimBlanks(const std::string& S) {
  // The bytes are compared as unsigned, because with a signed char those above 127 would count as
  // less than a space and be cut off.
  size_t b = 0, e = S.size();
  while (b < e && static_cast<unsigned char>(S[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(S[e - 1]) <= ' ') --e;
  return S.substr(b, e - b);
}

// The result refers into T, which must outlive it.
const std::string& Token(const std::vector<std::string>& T, size_t i, const char* Missing) {
  if (i >= T.size()) throw EObjFormat(Missing);
  return T[i];
}

// Text that is not an integer, or does not fit 32 bits, selects the first record instead of
// raising.
int64_t ParseIndex(const std::string& Text) {
  int64_t V = 0;
  if (!platform::TryStrToInt(Text, V) || V < INT32_MIN || V > INT32_MAX) return 1;
  return V;
}

// The records read so far and the faces made of them.
class TObjParser {
public:
  // Faces are appended to Model, so the caller clears it first.
  explicit TObjParser(TOBJState& Model) : FModel(Model) {}
  // Set when a face corner takes a texture coordinate the file gives.
  bool Textured = false;

  // A line the reader cannot use raises, naming the line.
  void Parse(const std::vector<std::string>& Lines) {
    for (size_t i = 0; i < Lines.size(); ++i) {
      try {
        ParseLine(Lines[i]);
      } catch (const EObjFormat& E) {
        throw EObjFormat("line " + std::to_string(i + 1) + ": " + E.Message());
      }
    }
  }

private:
  void ParseLine(std::string Line) {
    for (char& ch : Line)
      if (ch == '\t') ch = ' ';
    Line = TrimBlanks(Line);
    // The space in "v " keeps "vt" and "vn" lines out of this branch. Lines that match no branch
    // are skipped without an error.
    if (Line.rfind("v ", 0) == 0) {
      FVertices.Add(Point(SplitAtSpaces(Line), "a \"v\" line has fewer than three numbers"));
    } else if (Line.rfind("vt", 0) == 0) {
      const auto T = SplitAtSpaces(Line);
      const char* Missing = "a \"vt\" line has fewer than two numbers";
      // The vertical coordinate is flipped: 0.25 in the file is stored as 0.75.
      FTexCoords.Add({ParseObjFloat(Token(T, 1, Missing)), 1 - ParseObjFloat(Token(T, 2, Missing)), 0});
    } else if (Line.rfind("vn", 0) == 0) {
      FNormals.Add(Point(SplitAtSpaces(Line), "a \"vn\" line has fewer than three numbers"));
    } else if (Line.rfind("f", 0) == 0) {
      const auto T = SplitAtSpaces(Line);
      // The keyword and three corners make four tokens; a shorter line gives no face and no error.
      if (T.size() < 4) return;
      // A polygon becomes a fan around its first corner: "f a b c d" gives a b c and then a c d,
      // so n corners make n - 2 triangles.
      for (size_t k = 0; k + 4 <= T.size(); ++k) {
        TObjFace F;
        SetCorner(F, 0, T[1]);
        SetCorner(F, 1, T[k + 2]);
        SetCorner(F, 2, T[k + 3]);
        FModel.Faces.push_back(F);
        ++FModel.Count;
      }
    }
  }

  static TDbl3D Point(const std::vector<std::string>& T, const char* Missing) {
    return {ParseObjFloat(Token(T, 1, Missing)), ParseObjFloat(Token(T, 2, Missing)),
            ParseObjFloat(Token(T, 3, Missing))};
  }

  void SetCorner(TObjFace& F, int32_t j, const std::string& Corner) {
    const auto Fields = SplitAtSlashes(Corner);
    F.V[j] = FVertices.At(ParseIndex(Fields[0]));
    // A corner written "5" fails the load, while "5/" passes with an empty field and takes the
    // first texture coordinate.
    const std::string& TexField =
        Token(Fields, 1, "a face corner has no texture coordinate (a face written as \"f v v v\")");
    const int64_t Tex = ParseIndex(TexField);
    F.UV[j] = FTexCoords.At(Tex);
    // Neither that substitute for an empty field nor a spare element counts as a coordinate given
    // by the file.
    Textured |= !TexField.empty() && FTexCoords.IsRecord(Tex);
  }

  TOBJState& FModel;
  TRecordArray<TDbl3D> FVertices, FNormals;
  TRecordArray<TDbl2D> FTexCoords;
};

toolkit::TModuleUseCount SculptUnitUseCount;
platform::TFormatSettings GSculptFormatSettings;

}  // namespace

void InitSculptUnit() {
  if (!SculptUnitUseCount.Enter()) return;
  GSculptFormatSettings = platform::UserFormatSettings();
  GSculptFormatSettings.DecimalSeparator = ".";
}

void FinalizeSculptUnit() {
  if (!SculptUnitUseCount.Leave()) return;
  GSculptFormatSettings = platform::TFormatSettings{};
}

const platform::TFormatSettings& SculptFormatSettings() { return GSculptFormatSettings; }

double ParseObjFloat(const std::string& Text) {
  double V = 0;
  // A NaN has to stop here, since it could slip through the min and max comparisons in
  // LoadObjLines unnoticed.
  if (!platform::TryStrToFloat(Text, V, GSculptFormatSettings) || !std::isfinite(V)) return 0;
  return V;
}

// Empty lines are kept, so the line numbers in error messages match the file; a final line break
// adds no extra line. "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitTextLines(const std::string& Text) {
  std::vector<std::string> Lines;
  size_t i = 0, Start = 0;
  while (i < Text.size()) {
    const char ch = Text[i];
    if (ch == '\r' || ch == '\n') {
      Lines.push_back(Text.substr(Start, i - Start));
      if (ch == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
      Start = ++i;
    } else {
      ++i;
    }
  }
  if (Start < Text.size()) Lines.push_back(Text.substr(Start));
  return Lines;
}

void LoadObjLines(TOBJState& Model, const std::vector<std::string>& Lines, TProgressPump& Pump,
                  TModelLoadReport* Report) {
  // Taken before the model is cleared, so a start refused with EBusyError leaves Model as it was.
  // Under LoadObjFile this only counts one level up.
  TBusyScope Busy(Pump);
  Model.Count = 0;
  Model.Faces.clear();
  try {
    TObjParser Parser(Model);
    Parser.Parse(Lines);
    Model.Faces.resize(static_cast<size_t>(Model.Count));
    // Coordinates so far apart that their extent is not a finite number cannot be fitted.
    if (Model.Count > 0) {
      // Two finite ends can still overflow: -1e308 and 1e308 lie 2e308 apart, which is infinite as
      // a double.
      TDbl3D Lo = Model.Faces[0].V[0], Hi = Lo;
      for (const TObjFace& F : Model.Faces)
        for (const TDbl3D& P : F.V) {
          Lo.x = std::min(Lo.x, P.x), Hi.x = std::max(Hi.x, P.x);
          Lo.y = std::min(Lo.y, P.y), Hi.y = std::max(Hi.y, P.y);
          Lo.z = std::min(Lo.z, P.z), Hi.z = std::max(Hi.z, P.z);
        }
      if (!std::isfinite(Hi.x - Lo.x) || !std::isfinite(Hi.y - Lo.y) || !std::isfinite(Hi.z - Lo.z))
        throw EObjFormat("its coordinates are too far apart to fit");
    }
    NormalizeModelExtent(Model);
    ComputeModelNormals(Model, Pump);
    if (Model.Count == 0)
      NoteModelProblem(Report, TModelProblem::NoFaces);
    else if (!Parser.Textured)
      NoteModelProblem(Report, TModelProblem::NoTexCoords);
  } catch (const EBusyError&) {
    // This handler must stay ahead of the general one, which would report a refused start as an
    // unusable file and replace the model.
    throw;
  } catch (const std::exception& E) {
    const auto* Format = dynamic_cast<const EObjFormat*>(&E);
    NoteModelProblem(Report, TModelProblem::ObjUnusable, Format ? Format->Message() : std::string(E.what()));
    // Takes the place of whatever faces were read before the error.
    MakeDefaultSphere(Model, Pump);
  }
}

void LoadObjFile(TOBJState& Model, const std::string& FileName, TProgressPump& Pump, TModelLoadReport* Report) {
  // Covers the reading of the file as well as the parsing.
  TBusyScope Busy(Pump);
  Model.Count = 0;
  Model.Faces.clear();
  // Not guarded: a file that cannot be read is the caller's error to show.
  platform::TStringList Text;
  Text.LoadFromFile(FileName);
  std::vector<std::string> Lines;
  Lines.reserve(static_cast<size_t>(Text.Count()));
  for (int32_t i = 0; i < Text.Count(); ++i) Lines.push_back(Text[i]);
  LoadObjLines(Model, Lines, Pump, Report);
}

}  // namespace app
