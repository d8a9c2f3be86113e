#include "app/obj_reader.h"

#include <algorithm>
#include <cmath>

#include "app/progress_pump.h"
#include "app/sculpt_reader.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/sysutils.h"

namespace app {

namespace {

constexpr size_t GrowStep = 20000;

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
    if (Items.size() == Length) Length += GrowStep;
  }
  // 1-based from the start, or counted back from the records read so far for n <= 0.
  T At(int64_t n) const {
    const int64_t Count = static_cast<int64_t>(Items.size());
    const int64_t i = n > 0 ? n - 1 : Count + n;
    if (i < 0 || i >= static_cast<int64_t>(Length)) throw EObjFormat("Face index out of range");
    return i < Count ? Items[static_cast<size_t>(i)] : T{};
  }
};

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
  size_t b = 0, e = S.size();
  while (b < e && static_cast<unsigned char>(S[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(S[e - 1]) <= ' ') --e;
  return S.substr(b, e - b);
}

const std::string& Token(const std::vector<std::string>& T, size_t i) {
  if (i >= T.size()) throw EObjFormat("Missing value in OBJ record");
  return T[i];
}

int64_t ParseIndex(const std::string& Text) {
  int64_t V = 0;
  if (!platform::TryStrToInt(Text, V) || V < INT32_MIN || V > INT32_MAX) return 1;
  return V;
}

void ParseLines(TOBJState& Model, const std::vector<std::string>& Lines) {
  TRecordArray<TDbl3D> Vertices, Normals;
  TRecordArray<TDbl2D> TexCoords;
  for (const std::string& Raw : Lines) {
    std::string Line = Raw;
    for (char& ch : Line)
      if (ch == '\t') ch = ' ';
    Line = TrimBlanks(Line);
    if (Line.rfind("v ", 0) == 0) {
      const auto T = SplitAtSpaces(Line);
      Vertices.Add({ParseObjFloat(Token(T, 1)), ParseObjFloat(Token(T, 2)), ParseObjFloat(Token(T, 3))});
    } else if (Line.rfind("vt", 0) == 0) {
      const auto T = SplitAtSpaces(Line);
      TexCoords.Add({ParseObjFloat(Token(T, 1)), 1 - ParseObjFloat(Token(T, 2)), 0});
    } else if (Line.rfind("vn", 0) == 0) {
      const auto T = SplitAtSpaces(Line);
      Normals.Add({ParseObjFloat(Token(T, 1)), ParseObjFloat(Token(T, 2)), ParseObjFloat(Token(T, 3))});
    } else if (Line.rfind("f", 0) == 0) {
      const auto T = SplitAtSpaces(Line);
      if (T.size() < 4) continue;
      auto SetCorner = [&](TObjFace& F, int32_t j, const std::string& Corner) {
        const auto Fields = SplitAtSlashes(Corner);
        F.V[j] = Vertices.At(ParseIndex(Fields[0]));
        F.UV[j] = TexCoords.At(ParseIndex(Token(Fields, 1)));
      };
      for (size_t k = 0; k + 4 <= T.size(); ++k) {
        TObjFace F;
        SetCorner(F, 0, T[1]);
        SetCorner(F, 1, T[k + 2]);
        SetCorner(F, 2, T[k + 3]);
        Model.Faces.push_back(F);
        ++Model.Count;
      }
    }
  }
}

}  // namespace

double ParseObjFloat(const std::string& Text) {
  double V = 0;
  if (!platform::TryStrToFloat(Text, V) || !std::isfinite(V)) return 0;
  return V;
}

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

void LoadObjLines(TOBJState& Model, const std::vector<std::string>& Lines, TProgressPump& Pump) {
  TBusyScope Busy(Pump);
  Model.Count = 0;
  Model.Faces.clear();
  try {
    ParseLines(Model, Lines);
    Model.Faces.resize(static_cast<size_t>(Model.Count));
    // Coordinates so far apart that their extent is not a finite number cannot be fitted.
    if (Model.Count > 0) {
      TDbl3D Lo = Model.Faces[0].V[0], Hi = Lo;
      for (const TObjFace& F : Model.Faces)
        for (const TDbl3D& P : F.V) {
          Lo.x = std::min(Lo.x, P.x), Hi.x = std::max(Hi.x, P.x);
          Lo.y = std::min(Lo.y, P.y), Hi.y = std::max(Hi.y, P.y);
          Lo.z = std::min(Lo.z, P.z), Hi.z = std::max(Hi.z, P.z);
        }
      if (!std::isfinite(Hi.x - Lo.x) || !std::isfinite(Hi.y - Lo.y) || !std::isfinite(Hi.z - Lo.z))
        throw EObjFormat("Model extent out of range");
    }
    NormalizeModelExtent(Model);
    ComputeModelNormals(Model, Pump);
  } catch (const EBusyError&) {
    throw;
  } catch (const std::exception&) {
    MakeDefaultSphere(Model, Pump);
  }
}

void LoadObjFile(TOBJState& Model, const std::string& FileName, TProgressPump& Pump) {
  TBusyScope Busy(Pump);
  Model.Count = 0;
  Model.Faces.clear();
  // Not guarded: a file that cannot be read is the caller's error to show.
  platform::TStringList Text;
  Text.LoadFromFile(FileName);
  std::vector<std::string> Lines;
  Lines.reserve(static_cast<size_t>(Text.Count()));
  for (int32_t i = 0; i < Text.Count(); ++i) Lines.push_back(Text[i]);
  LoadObjLines(Model, Lines, Pump);
}

}  // namespace app
