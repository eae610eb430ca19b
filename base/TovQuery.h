#pragma once
// The query of the library: a query that, when Salva is set, remembers per
// user the order of its fields and their display widths, so that a user who
// moves or resizes the columns of a grid finds them so the next time. The
// layout is one row of TSICONF (CODUSU = CodUsuario, FORM = Chave), read
// and written through the central data module's queTSICONF, as name=value
// lines: "C<n>" the field at position n, "WC<n>" its display width; the
// older entries "<query name><n>" and "W<query name><n>" are still read and
// are removed at the next capture. Other lines stay untouched.
//
// The field order is the query's own display order (FieldAtPosition), which
// the grids over the query follow (TovGrade); the dataset's record layout
// stays as the SQL gives it.
#include <QPointer>

#include "platform/db/Query.h"

class TTovQuery : public db::Query {
  Q_OBJECT
 public:
  explicit TTovQuery(QObject* parent = nullptr, db::Connection* database = nullptr);
  ~TTovQuery() override;

  // Remember the layout.
  bool Salva = false;
  // The fields shown first, in this order, when the user has no layout of
  // his own (upper-case names; a name the query lacks is skipped).
  QStringList OrdemPadrao;
  // The CODUSU of the settings row; 0 shares one layout among all users.
  int CodUsuario = 0;
  // Fired with the query before every cancel made through this class.
  db::DataSetEvent BeforeCancelMaster;
  // How the grids edit some fields, one line per field:
  //   "FIELD;CheckBox;<checked value>;<unchecked value>"  a check box
  //   "FIELD;CustomEdit;<widget object name>"            a list of the form
  QStringList ControlType;
  // The parts of the field's line that follow its name ("CheckBox", "S",
  // "N"); empty when the field has no line.
  QStringList TipoControle(const QString& campo) const;

  // The FORM of the settings row: at most 20 characters; empty until
  // Loaded(), which gives it the owner's name followed by the query's name.
  const QString& Chave() const { return chave_; }
  void SetChave(const QString& chave);
  // The default key, once the owner and the query have their names.
  void Loaded();

  // Stores the current layout when it changed.
  void SalvarLista();
  void Cancel();

  // The columns holding a secret (the user's stored password and SMTP
  // password, an extra column named AD_SENHA): their fields are masked.
  static bool ColunaSecreta(const QString& campo);

  // The display order of the fields.
  int PosicaoCampo(const db::Field& campo) const;
  db::Field& CampoNaPosicao(int posicao) const;
  // Moves the field to the position; the others move up or down one place.
  void SetPosicaoCampo(db::Field& campo, int posicao);
  QStringList OrdemCampos() const { return Ordem(); }
  // The width a field shows in characters (its display width, or the width
  // of its type when none was given).
  static int LarguraExibicao(const db::Field& campo);
  // The width of the field's type and size alone (what LarguraExibicao
  // gives for a field without a display width).
  static int LarguraDoTipo(const db::Field& campo);

 signals:
  // The order or a width of the fields changed.
  void LayoutMudou();

 protected:
  std::vector<Row> InternalOpen() override;
  void InternalClose() override;

 private:
  bool AbreConfiguracao();
  void AplicaLayout();
  void GuardaLayout();
  void Captura();
  const QStringList& Ordem() const;
  void ReiniciaOrdem();
  QString Valor(const QString& nome) const;
  bool TemNome(const QString& nome) const;
  void SetValor(const QString& nome, const QString& valor);
  void Remove(const QString& nome);
  QString TextoLista() const;
  // A line of the column arrangement (position and width), as opposed to a
  // line a form keeps in the same settings row.
  bool LinhaDeColuna(const QString& linha) const;
  QStringList LinhasDeColuna(const QStringList& linhas) const;

  QString chave_;
  bool carregado_ = false;
  QStringList lista_;
  QString lido_;
  mutable QStringList ordem_;
  QPointer<db::Query> configuracao_;
  bool procurouConfiguracao_ = false;
};
