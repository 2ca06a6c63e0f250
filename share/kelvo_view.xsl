<?xml version="1.0"?>
<!-- Shows a kelvo document as one HTML page: a heading with the number of
     rules, then each rule with its selectors and a table of its properties.
     Document text is only ever written as text. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"
              doctype-system="about:legacy-compat"/>

  <xsl:template match="/kelvo">
    <html lang="en">
      <head>
        <title>kelvo: <xsl:value-of select="count(style)"/> rules</title>
        <style>
          body { margin: 0; padding: 2rem 1rem; background: #f4f5f7;
                 color: #1f2328; font: 16px/1.5 system-ui, -apple-system,
                 "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif; }
          main { max-width: 52rem; margin: 0 auto; }
          h1 { font-size: 1.6rem; margin: 0 0 1.5rem; font-weight: 600; }
          section { background: #fff; border: 1px solid #d8dce1;
                    border-radius: 8px; margin: 0 0 1rem; padding: 1rem 1.25rem; }
          h2 { font-size: 0.8rem; font-weight: 600; color: #656d76;
               text-transform: uppercase; letter-spacing: 0.05em; margin: 0 0 0.5rem; }
          ul { list-style: none; margin: 0 0 0.75rem; padding: 0; }
          li { display: inline-block; margin: 0 0.4rem 0.4rem 0; padding: 0.1rem 0.5rem;
               background: #eef4ff; border: 1px solid #c8dafc; border-radius: 4px; }
          code, td { font-family: ui-monospace, "SFMono-Regular", Menlo, Consolas,
                     "DejaVu Sans Mono", monospace; font-size: 0.9rem; white-space: pre-wrap; }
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
        <main>
          <h1>
            <xsl:value-of select="count(style)"/>
            <xsl:choose>
              <xsl:when test="count(style) = 1"> rule</xsl:when>
              <xsl:otherwise> rules</xsl:otherwise>
            </xsl:choose>
          </h1>
          <xsl:apply-templates select="style"/>
        </main>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="style">
    <section>
      <h2>Rule <xsl:value-of select="position()"/></h2>
      <xsl:choose>
        <xsl:when test="selector">
          <ul>
            <xsl:for-each select="selector">
              <li><code><xsl:value-of select="."/></code></li>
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
                <td class="name"><xsl:value-of select="@name"/></td>
                <td><xsl:value-of select="."/></td>
              </tr>
            </xsl:for-each>
          </table>
        </xsl:when>
        <xsl:otherwise><p class="none">no properties</p></xsl:otherwise>
      </xsl:choose>
    </section>
  </xsl:template>
</xsl:stylesheet>
