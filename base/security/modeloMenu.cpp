/*
 * Keeps the application's main menu as a tree of items, together with a flat list of records that
 * tie a menu code to a window class and its menu path. The constructor seeds both from a fixed
 * table of centrals, and later registrations add screens through one routine that extends the tree
 * and the list together. Lookups by code read the list or the table, not the tree. The table also
 * serves copies whose entries are renamed or hidden for the harvest mode. One shared instance is
 * handed out by the function at the end.
 */
#include "base/security/modeloMenu.h"

#include "platform/Exception.h"

namespace {

// Items built here carry EntradaCentral, which sets them apart from the plain items that the
// constructor and Registra create. An entry given no class stays in the central's table but gets
// no record in registros_.
TItemMenu Item(const char* nome, int tag, const QString& caption, const char* classe = "") {
  TItemMenu i;
  i.Nome = QString::fromLatin1(nome);
  i.Tag = tag;
  i.Caption = caption;
  i.Classe = QString::fromLatin1(classe);
  i.EntradaCentral = true;
  return i;
}

// The centrals' own table: each central with the entries it offers.
std::vector<TItemMenu> TabelaCentrais() {
  // A central shares its code with one of its own entries: 463104 is both this central and its
  // "Notas..." entry. Looking up the classes of a central's code therefore yields that entry's
  // window, here TFRMRESUMOV.
  TItemMenu cli = Item("mnuCli", 463104, QStringLiteral("&Central de Atendimento ao Cliente"));
  cli.Itens = {
      Item("mnuCliPed", 463114, QStringLiteral("Pedidos..."), "TfrmResumoP"),
      Item("mnuCliNotas", 463104, QStringLiteral("Notas..."), "TfrmResumoV"),
      Item("mnuCliDev", 463124, QStringLiteral("Devoluções..."), "TfrmResumoD"),
      Item("mnuCliCanc", 463144, QStringLiteral("Canceladas..."), "TfrmCanceladas"),
      Item("mnuCliFicha", 463150, QStringLiteral("Ficha de Parceiro...")),
      Item("mnuCliMod", 463164, QStringLiteral("Modelos..."), "TfrmResumoZ"),
  };
  TItemMenu forn = Item("mnuFor", 463204, QStringLiteral("Central de Atendimento ao &Fornecedor"));
  forn.Itens = {
      Item("mnuForPed", 463214, QStringLiteral("Pedidos..."), "TfrmResumoO"),
      Item("mnuForNotas", 463204, QStringLiteral("Notas..."), "TfrmResumoC"),
      Item("mnuForDev", 463224, QStringLiteral("Devoluções..."), "TfrmResumoE"),
      Item("mnuForFicha", 463230, QStringLiteral("Ficha de Parceiro...")),
  };
  TItemMenu interna = Item("mnuInt", 463404, QStringLiteral("&Central de Atendimento Interna"));
  interna.Itens = {
      Item("mnuIntPedReq", 463444, QStringLiteral("Pedidos de Requisições..."), "TfrmResumoJ"),
      Item("mnuIntReq", 463404, QStringLiteral("Requisições..."), "TfrmResumoR"),
      Item("mnuIntDevReq", 463464, QStringLiteral("Devoluções de Requisições..."), "TfrmResumoL"),
      Item("mnuIntTransf", 463134, QStringLiteral("Transferências..."), "TfrmResumoT"),
  };
  TItemMenu arm = Item("mnuArm", 610104, QStringLiteral("&Central de Armazéns Gerais"));
  arm.Itens = {
      Item("mnuArmRD8", 610104, QStringLiteral("Documento RD-8..."), "TfrmResumo8"),
      Item("mnuArmEntradas", 610204, QStringLiteral("Entradas..."), "TfrmResumoN"),
      Item("mnuArmNFDep", 610304, QStringLiteral("NF Depósito..."), "TfrmResumo1"),
      Item("mnuArmPedidos", 610404, QStringLiteral("PD Devol. / Procuração / Warrant..."), "TfrmResumo2"),
      Item("mnuArmSaidas", 610504, QStringLiteral("Saídas..."), "TfrmResumo3"),
      Item("mnuArmFaturamento", 610604, QStringLiteral("Faturamento..."), "TfrmResumo4"),
      Item("mnuArmModelos", 610704, QStringLiteral("Modelo..."), "TfrmResumoZ"),
      Item("mnuArmCanceladas", 610804, QStringLiteral("Canceladas..."), "TfrmCanceladas"),
  };
  return {cli, forn, interna, arm};
}

// Looks at one level only and compares the caption exactly, accelerator "&" included. The pointer
// refers into the vector, so adding an item to that vector may invalidate it.
TItemMenu* Filho(std::vector<TItemMenu>& itens, const QString& caption) {
  for (TItemMenu& i : itens)
    if (i.Caption == caption) return &i;
  return nullptr;
}

// Depth-first search by Nome through all levels; null when no item has the name.
TItemMenu* Procura(std::vector<TItemMenu>& itens, const char* nome) {
  for (TItemMenu& i : itens) {
    if (i.Nome == QLatin1String(nome)) return &i;
    if (TItemMenu* achado = Procura(i.Itens, nome)) return achado;
  }
  return nullptr;
}

}  // namespace

const QStringList& OperacoesAcesso() {
  // The order matches the INS to ESP enumeration in OperacoesDoCodigo, whose results are positions
  // in this list; change both together.
  static const QStringList ops{QStringLiteral("INSERIR"),   QStringLiteral("ALTERAR"),
                               QStringLiteral("EXCLUIR"),   QStringLiteral("CONSULTAR"),
                               QStringLiteral("PROPRIEDADES"), QStringLiteral("ESPECIAIS")};
  return ops;
}

std::vector<int> OperacoesDoCodigo(int codigo) {
  enum { INS, ALT, EXC, CONS, PROP, ESP };
  // The last digit of the code selects the operations: 463104 ends in 4 and gives all but
  // PROPRIEDADES, while 463150 ends in 0 and gives none. Adding 10 keeps the digit in 0 to 9 for
  // negative codes, as % may return a negative remainder: -3 becomes 7.
  switch (((codigo % 10) + 10) % 10) {
    case 1: return {INS, ALT, EXC, CONS};
    case 2: return {PROP};
    case 3: return {CONS, ESP};
    case 4: return {INS, ALT, EXC, CONS, ESP};
    case 5: return {PROP, CONS, ESP};
    case 6: return {INS, ALT, EXC, CONS, PROP, ESP};
    case 7: return {INS, ALT, EXC, CONS, PROP};
    default: return {};
  }
}

bool CodigoDeCentral(int codigo) {
  // These are the tags of the four centrals in TabelaCentrais, so a central added there must be
  // added here too.
  return codigo == 463104 || codigo == 463204 || codigo == 463404 || codigo == 610104;
}

TModeloMenu::TModeloMenu() : centrais_(TabelaCentrais()) {
  // Each central is one item of the main menu; its entries come from the
  // table.
  for (const TItemMenu& central : centrais_) {
    // Only the caption and code are copied. The entries stay in centrais_, so the root has no
    // children in the tree until a registered path goes through its caption.
    TItemMenu raiz;
    raiz.Caption = central.Caption;
    raiz.Tag = central.Tag;
    itens_.push_back(raiz);
    for (const TItemMenu& entrada : central.Itens)
      if (!entrada.Classe.isEmpty())
        registros_.push_back({0, entrada.Tag, entrada.Classe, {central.Caption, entrada.Caption}});
  }
}

std::vector<TItemMenu> TModeloMenu::Centrais(bool modoSafra, bool compraSementes) const {
  // The changes are made on a copy, so centrais_ keeps the normal captions. The names searched
  // below must exist in the table, because the results are used without a null check.
  std::vector<TItemMenu> c = centrais_;
  if (!modoSafra) return c;
  Procura(c, "mnuArmNFDep")->Visivel = false;
  Procura(c, "mnuArmPedidos")->Visivel = false;
  Procura(c, "mnuArmRD8")->Caption = QStringLiteral("Pedido de Safra");
  Procura(c, "mnuArmEntradas")->Caption = QStringLiteral("Entrada de Safra");
  Procura(c, "mnuArmSaidas")->Caption = QStringLiteral("Devolução de Safra");
  // Either way one of the two entries is hidden: "Saídas" when buying seeds, "Faturamento"
  // otherwise.
  if (compraSementes) {
    Procura(c, "mnuArmSaidas")->Visivel = false;
    Procura(c, "mnuArmFaturamento")->Caption = QStringLiteral("Compras Sementes");
  } else {
    Procura(c, "mnuArmFaturamento")->Visivel = false;
  }
  return c;
}

// Returns the entry of the unmodified table, without the harvest changes, or null for another
// code.
const TItemMenu* TModeloMenu::Central(int codigo) const {
  for (const TItemMenu& c : centrais_)
    if (c.Tag == codigo) return &c;
  return nullptr;
}

QStringList TModeloMenu::ClassesDoCodigo(int codigo) const {
  QStringList classes;
  for (const TRegistro& r : registros_) {
    const QString classe = r.Classe.trimmed().toUpper();
    // One code may be registered under several paths with the same class, so repeats are dropped.
    // Names are compared and returned trimmed and in upper case.
    if (r.Codigo == codigo && !classe.isEmpty() && !classes.contains(classe)) classes << classe;
  }
  return classes;
}

void TModeloMenu::RegistraTela(int subsistema, int codigo, const QStringList& caminho, const QString& classe) {
  // Each subsystem owns a block of 1000 codes: 463 accepts 463000 to 463999. Zero and negative
  // subsystems are refused.
  if (subsistema <= 0 || codigo < subsistema * 1000 || codigo > subsistema * 1000 + 999)
    throw Exception(QStringLiteral("Código de menu %1 fora da faixa do subsistema %2 (%3 a %4).")
                        .arg(codigo)
                        .arg(subsistema)
                        .arg(subsistema * 1000)
                        .arg(subsistema * 1000 + 999));
  Registra(subsistema, codigo, caminho, classe);
}

void TModeloMenu::RegistraTelaCodigoDado(int codigo, const QStringList& caminho, const QString& classe) {
  // Subsystem 0 marks a record whose code was not checked against a range, as with the centrals'
  // entries.
  Registra(0, codigo, caminho, classe);
}

void TModeloMenu::Registra(int subsistema, int codigo, const QStringList& caminho, const QString& classe) {
  if (caminho.isEmpty()) throw Exception(QStringLiteral("Caminho de menu vazio."));
  const QString nomeClasse = classe.trimmed();
  // A code belongs to a single class, ignoring case, though it may appear on several paths. This
  // runs before the tree is touched, so a refusal leaves no half-made branches.
  for (const TRegistro& r : registros_)
    if (r.Codigo == codigo && r.Classe.compare(nomeClasse, Qt::CaseInsensitive) != 0)
      throw Exception(QStringLiteral("Código de menu %1 já registrado para %2.")
                          .arg(codigo)
                          .arg(r.Classe.isEmpty() ? r.Caminho.join(QLatin1Char('/')) : r.Classe));
  std::vector<TItemMenu>* nivel = &itens_;
  // Walks all captions but the last, creating missing branches with code 0 and no class.
  for (qsizetype i = 0; i + 1 < caminho.size(); ++i) {
    TItemMenu* pai = Filho(*nivel, caminho[i]);
    if (!pai) {
      TItemMenu novo;
      novo.Caption = caminho[i];
      nivel->push_back(novo);
      // The pointer is taken after push_back, since growing the vector may move its items.
      pai = &nivel->back();
    }
    nivel = &pai->Itens;
  }
  TItemMenu* item = Filho(*nivel, caminho.last());
  if (item) {
    const bool mesmo = item->Tag == codigo && item->Classe.compare(nomeClasse, Qt::CaseInsensitive) == 0;
    // Repeating a registration is harmless: neither the tree nor the list gains a second entry.
    if (mesmo) return;
    // An item made earlier as a branch of another path takes the code.
    if (item->Tag != 0 || !item->Classe.isEmpty())
      throw Exception(QStringLiteral("Entrada de menu %1 já registrada.").arg(caminho.join(QLatin1Char('/'))));
  } else {
    nivel->push_back(TItemMenu{});
    item = &nivel->back();
    item->Caption = caminho.last();
  }
  item->Tag = codigo;
  item->Classe = nomeClasse;
  registros_.push_back({subsistema, codigo, nomeClasse, caminho});
}

TModeloMenu& ModeloMenu() {
  // Created on the first call and kept from then on, so all callers register into and read from
  // the same menu.
  static TModeloMenu modelo;
  return modelo;
}
