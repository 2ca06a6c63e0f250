<?xml version="1.0"?>
<!-- Shows a kelvo document as one HTML page: a heading with the numbers of
     rules, selectors and properties, a filter box, then each rule, numbered
     and linkable as #rule-N, with its selectors and a table of its
     properties. White space is collapsed for display, with the text as it
     stands in the document in a tooltip. Document text is only ever written
     as text; the filter's script reads it back as text. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"
              doctype-system="about:legacy-compat"/>

  <xsl:template match="/kelvo">
    <xsl:variable name="rules" select="count(style)"/>
    <html lang="en">
      <head>
        <meta http-equiv="Content-Security-Policy"
              content="default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src 'none'; base-uri 'none'; form-action 'none'"/>
        <title>kelvo: <xsl:value-of select="$rules"/> rules</title>
        <style>
          body { margin: 0; background: #f4f5f7;
                 color: #1f2328; font: 16px/1.5 system-ui, -apple-system,
                 "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif; }
          header { position: sticky; top: 0; background: #fff;
                   border-bottom: 1px solid #d8dce1; padding: 0.6rem 1rem; }
          .bar { max-width: 52rem; margin: 0 auto; display: flex; flex-wrap: wrap;
                 gap: 0.5rem 1rem; align-items: center; }
          main { max-width: 52rem; margin: 0 auto; padding: 1rem; }
          h1 { font-size: 1.1rem; margin: 0; font-weight: 600; }
          #counts, #matches { color: #656d76; font-size: 0.9rem; }
          #filter { flex: 1 1 16rem; font: inherit; padding: 0.3rem 0.6rem;
                    border: 1px solid #d8dce1; border-radius: 6px; }
          section { background: #fff; border: 1px solid #d8dce1; scroll-margin-top: 5rem;
                    border-radius: 8px; margin: 0 0 1rem; padding: 0.75rem 1.25rem 1rem; }
          section:target { border-color: #0969da; box-shadow: 0 0 0 2px #0969da33; }
          h2 { font-size: 0.8rem; font-weight: 600; color: #656d76;
               text-transform: uppercase; letter-spacing: 0.05em; margin: 0 0 0.5rem; }
          h2 a { color: inherit; text-decoration: none; }
          ul { list-style: none; margin: 0 0 0.75rem; padding: 0; }
          li { display: inline-block; margin: 0 0.4rem 0.4rem 0; padding: 0.1rem 0.5rem;
               background: #eef4ff; border: 1px solid #c8dafc; border-radius: 4px; }
          code, td { font-family: ui-monospace, "SFMono-Regular", Menlo, Consolas,
                     "DejaVu Sans Mono", monospace; font-size: 0.9rem; overflow-wrap: anywhere; }
          [title] { cursor: help; }
          [title]:hover { text-decoration: underline dotted #8c959f; }
          table { border-collapse: collapse; width: 100%; }
          th { text-align: left; font-size: 0.8rem; color: #656d76; font-weight: 600;
               border-bottom: 1px solid #d8dce1; padding: 0.25rem 0.5rem; }
          td { border-bottom: 1px solid #eceef1; padding: 0.3rem 0.5rem; vertical-align: top; }
          td.name { color: #0550ae; width: 35%; }
          tr:last-child td { border-bottom: none; }
          .none { color: #8c959f; font-style: italic; margin: 0; }
        </style>
      </head>
      <body>
        <header>
          <div class="bar">
            <h1>
              <xsl:value-of select="$rules"/>
              <xsl:choose>
                <xsl:when test="$rules = 1"> rule</xsl:when>
                <xsl:otherwise> rules</xsl:otherwise>
              </xsl:choose>
            </h1>
            <span id="counts">
              <xsl:call-template name="plural">
                <xsl:with-param name="n" select="count(style/selector)"/>
                <xsl:with-param name="one" select="'selector'"/>
                <xsl:with-param name="many" select="'selectors'"/>
              </xsl:call-template>
              <xsl:text> · </xsl:text>
              <xsl:call-template name="plural">
                <xsl:with-param name="n" select="count(style/property)"/>
                <xsl:with-param name="one" select="'property'"/>
                <xsl:with-param name="many" select="'properties'"/>
              </xsl:call-template>
            </span>
            <input id="filter" type="search" aria-label="Filter rules" autocomplete="off"
                   spellcheck="false"
                   placeholder="Filter by selector, property or value  ( / )"/>
            <span id="matches" aria-live="polite"></span>
          </div>
        </header>
        <main>
          <xsl:apply-templates select="style"/>
        </main>
        <script><xsl:text><![CDATA[
"use strict";
// Hides the rules whose selectors, property names and values do not hold the
// filter text, ignoring letter case; keeps the filter in the address.
(function () {
  var box = document.getElementById("filter");
  var count = document.getElementById("matches");
  var rules = Array.prototype.slice.call(document.querySelectorAll("main > section"));
  var hay = null;
  function texts() {
    return rules.map(function (rule) {
      return Array.prototype.map.call(rule.querySelectorAll("code, td"), function (cell) {
        return cell.textContent;
      }).join("\u0000").toLowerCase();
    });
  }
  function apply() {
    var q = box.value.replace(/[ \t\n\r]+/g, " ").trim().toLowerCase();
    var shown = 0;
    if (q && !hay) hay = texts();
    for (var i = 0; i < rules.length; i++) {
      var keep = !q || hay[i].indexOf(q) >= 0;
      rules[i].hidden = !keep;
      if (keep) shown++;
    }
    count.textContent = q ? shown + " of " + rules.length + " rules match" : "";
  }
  function remember() {
    var url = new URL(location.href);
    if (box.value) url.searchParams.set("filter", box.value);
    else url.searchParams.delete("filter");
    try { history.replaceState(null, "", url.href); } catch (e) { /* some file: pages refuse */ }
  }
  box.addEventListener("input", function () { apply(); remember(); });
  document.addEventListener("keydown", function (e) {
    if (e.key === "/" && e.target !== box) { e.preventDefault(); box.focus(); box.select(); }
    else if (e.key === "Escape" && box.value) { box.value = ""; apply(); remember(); }
  });
  var start = new URL(location.href).searchParams.get("filter");
  if (start) { box.value = start; apply(); }
})();
]]></xsl:text></script>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="style">
    <section id="rule-{position()}">
      <h2><a href="#rule-{position()}">Rule <xsl:value-of select="position()"/></a></h2>
      <xsl:choose>
        <xsl:when test="selector">
          <ul>
            <xsl:for-each select="selector">
              <li><code><xsl:call-template name="text"/></code></li>
            </xsl:for-each>
          </ul>
        </xsl:when>
        <xsl:otherwise><p class="none">no selector</p></xsl:otherwise>
      </xsl:choose>
      <xsl:choose>
        <xsl:when test="property">
          <table>
            <tr><th>Property</th><th>Value</th></tr>
            <xsl:for-each select="property">
              <tr>
                <td class="name">
                  <xsl:call-template name="text">
                    <xsl:with-param name="raw" select="string(@name)"/>
                  </xsl:call-template>
                </td>
                <td><xsl:call-template name="text"/></td>
              </tr>
            </xsl:for-each>
          </table>
        </xsl:when>
        <xsl:otherwise><p class="none">no properties</p></xsl:otherwise>
      </xsl:choose>
    </section>
  </xsl:template>

  <!-- A text with its white space collapsed; where that changed it, the text
       as it stands in the document is the tooltip. -->
  <xsl:template name="text">
    <xsl:param name="raw" select="string(.)"/>
    <xsl:if test="normalize-space($raw) != $raw">
      <xsl:attribute name="title">
        <xsl:text>In the document: </xsl:text>
        <xsl:value-of select="$raw"/>
      </xsl:attribute>
    </xsl:if>
    <xsl:value-of select="normalize-space($raw)"/>
  </xsl:template>

  <xsl:template name="plural">
    <xsl:param name="n"/>
    <xsl:param name="one"/>
    <xsl:param name="many"/>
    <xsl:value-of select="$n"/>
    <xsl:text> </xsl:text>
    <xsl:choose>
      <xsl:when test="$n = 1"><xsl:value-of select="$one"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="$many"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
